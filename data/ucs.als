# ucs.als - the names that mean UCS-2 in the bundled locale directory.
#
# The library copies this file into memory once per process and counts a
# codeset name as UCS-2 when the name BEGINS with one of the tokens below.
# UCS-2 here is the form the bundled converters exchange: little-endian,
# two bytes per character, no byte-order mark. Hence what is listed:
#
#   - "UCS-2" itself is recognised without this file. It must not appear
#     here as a token: as a prefix it would also claim UCS-2BE and
#     UCS-2-BE, which are big-endian.
#   - "UNICODE" is left out for the same reason: it would claim UNICODEBIG
#     and UNICODEFFFE (big-endian names). UNICODELITTLE is listed instead.
#   - UTF-16, UTF-16LE and Windows code page 1200 are left out: UTF-16 text
#     may hold surrogate pairs, which have no UCS-2 form, so calling it
#     UCS-2 would turn every character above U+FFFF into a conversion error
#     far from its cause.
#
# The source name of an open is compared as the caller wrote it, letter
# case significant (the target name is upper-cased first), so the
# lower-case spellings are listed too.

UCS-2LE         # glibc, libiconv
ucs-2le
UNICODELITTLE   # glibc, libiconv: UCS-2 little-endian without a byte-order mark
unicodelittle

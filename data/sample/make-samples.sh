#!/usr/bin/env bash
# Writes the two sample texts of the README's first command, byte by byte,
# so that no editor's encoding gets in the way:
#   sample-cp1252.txt  in CP1252 (Windows-1252)
#   sample-latin1.txt  in ISO8859-1, with letters ISO8859-15 keeps at the same codes
# Check them with glibc: iconv -f CP1252 -t UTF-8 sample-cp1252.txt
set -euo pipefail
cd "$(dirname "$0")"

# „ 204  é 351  è 350  “ 223  € 200  – 226  ï 357  ç 347  ü 374  Æ 306
# ‘ 221  ’ 222  ø 370  — 227  … 205  ™ 231  œ 234  Š 212
printf '\204Caf\351 cr\350me\223 costs 4,50 \200 \226 na\357ve fa\347ades in Z\374rich, \306sir.\n' >sample-cp1252.txt
printf '\221Sm\370rrebr\370d\222 \227 25 %% off\205 \231, c\234ur, \212koda.\n' >>sample-cp1252.txt

# « 253  » 273  Ç 307  ñ 361  ü 374  × 327  ± 261  µ 265  ° 260  Þ 336  ó 363  é 351  ï 357  ÿ 377
printf '\253\307a va?\273 - Se\361or M\374ller measures 3\3274 mm \261 0,5 \265m at 20 \260C.\n' >sample-latin1.txt
printf '\336\363r and Caf\351 na\357ve, \377 at the end.\n' >>sample-latin1.txt

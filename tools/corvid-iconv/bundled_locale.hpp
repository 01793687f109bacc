// Which locale data corvid-iconv uses when LOCPATH is not set.
#pragma once

namespace corvid::tool {

// The library takes its copy of the environment when it is loaded, which
// for this tool (it links the library's objects) is before main: setting
// LOCPATH from main would not be seen. So when LOCPATH is unset and this is
// the executable the build tree made, the tool sets LOCPATH to the build's
// bundled locale directory and starts itself once more; the second start
// finds LOCPATH set and goes on. An installed copy is a different file and
// does nothing here: the install put the data into the library's default
// directory, which the search path ends with anyway.
//
// Returns when this process should go on (also when the restart failed,
// after a warning on standard error).
void useBundledLocaleWhenUnset(char **argv);

} // namespace corvid::tool

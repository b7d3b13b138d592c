// Which file a path names for this process. On 64-bit Windows a 32-bit
// process has paths into the system folder redirected: C:\Windows\System32
// is C:\Windows\SysWOW64 for it, but for a few folders below it (drivers\etc,
// spool, catroot, ...), which the platform and Wine list differently. So the
// platform is asked rather than its list copied: the deepest folder of the
// path that the process can open is opened with the redirection and without
// (Wow64DisableWow64FsRedirection), and the final paths of the two compared.
#pragma once

#include <string>

namespace qxreg {

// The path this process reads for `path` (a full path) when that is another
// one, as in "C:\windows\syswow64\fx.dll" for "C:\windows\system32\fx.dll"
// in a 32-bit process on 64-bit Windows; empty when the path stands as it
// is (always in a 64-bit process, and on 32-bit Windows).
std::string RedirectedPath(const std::string& path);

}  // namespace qxreg

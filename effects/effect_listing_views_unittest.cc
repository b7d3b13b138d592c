// The kept effect listing per registry view: each view's listing is read,
// kept and checked with that view's flags, as the uncached reading is, so a
// query in one view is never answered from another view's listing. The
// listing is compiled into this test (the library's own query uses one view
// only), and the registry calls it makes are this program's.
//
// The sandbox's stand-in for HKLM is a key the platform does not redirect,
// so the seam stands in for 64-bit Windows: a 32-bit process sees the 32-bit
// view of HKLM\SOFTWARE (SOFTWARE\WOW6432Node) unless KEY_WOW64_64KEY asks
// for the 64-bit one, a 64-bit process sees the 64-bit view unless
// KEY_WOW64_32KEY asks for the 32-bit one.
#include "effects/effect_listing_cache.h"
#include "testing/fault_seam.h"
#include "testing/registry_layout_literals.h"
#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using qxtest::GuidText;

decltype(&RegOpenKeyExA) originalOpen = nullptr;

constexpr bool k64BitProcess = sizeof(void*) == 8;

bool In32BitView(REGSAM access) {
    return k64BitProcess ? (access & KEY_WOW64_32KEY) != 0 : !(access & KEY_WOW64_64KEY);
}

LONG WINAPI OpenInViewOf64BitWindows(HKEY root, LPCSTR path, DWORD options, REGSAM access, PHKEY key) {
    const char software[] = "SOFTWARE\\";
    if (root == HKEY_LOCAL_MACHINE && path && _strnicmp(path, software, sizeof software - 1) == 0 &&
        In32BitView(access)) {
        const std::string redirected = "SOFTWARE\\WOW6432Node\\" + std::string(path + sizeof software - 1);
        return originalOpen(root, redirected.c_str(), options, access, key);
    }
    return originalOpen(root, path, options, access, key);
}

// The effects below HKLM\`software` (SOFTWARE or SOFTWARE\WOW6432Node).
void AddEffect(const std::string& software, const GUID& id, const std::string& name) {
    const std::string below = software + qxtest::kComponentRoot.substr(std::strlen("SOFTWARE"));
    qxtest::WriteString(HKEY_LOCAL_MACHINE,
                        below + "\\Category\\" + qxtest::kEffectCategory + "\\" + GuidText(id), nullptr, "");
    qxtest::WriteString(HKEY_LOCAL_MACHINE, below + "\\" + GuidText(id), nullptr, name);
}

class KeptListingPerView : public qxtest::RegistrySandbox {
protected:
    // "name {id}" of each effect listed in `view`, or the error.
    static std::vector<std::string> List(REGSAM view) {
        qx::effect_listing_cache::Effects effects;
        LONG rc = qx::effect_listing_cache::List(view, effects);
        if (rc != ERROR_SUCCESS) return {"error " + std::to_string(rc)};
        std::vector<std::string> listed;
        for (const qx::ListedEffect& effect : *effects) listed.push_back(effect.name + " " + GuidText(effect.classId));
        return listed;
    }
};

TEST_F(KeptListingPerView, QueryInOneViewIsNeverAnsweredFromAnother) {
    const GUID echo = qxtest::NewGuid(), blur = qxtest::NewGuid();
    AddEffect("SOFTWARE", echo, "Echo");
    AddEffect("SOFTWARE\\WOW6432Node", blur, "Blur");
    qxtest::FaultSeam seam("effect_listing_views_tests.exe");
    originalOpen = reinterpret_cast<decltype(&RegOpenKeyExA)>(
        seam.Replace("RegOpenKeyExA", reinterpret_cast<void*>(&OpenInViewOf64BitWindows)));

    struct View {
        const char* what;
        REGSAM flags;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> echoListed = {"Echo " + GuidText(echo)}, blurListed = {"Blur " + GuidText(blur)};
    // Without a flag, the process's own view.
    std::vector<View> views = {
        {"64-bit view", KEY_WOW64_64KEY, echoListed},
        {"default view", 0, k64BitProcess ? echoListed : blurListed},
        {"32-bit view", KEY_WOW64_32KEY, blurListed},
    };
    for (const View& view : views) EXPECT_EQ(List(view.flags), view.expected) << view.what << ", nothing kept";

    qx::effect_listing_cache::AddUser();
    // The default view is the process's own one, kept once for both names.
    const View& own = views[k64BitProcess ? 0 : 2];
    EXPECT_EQ(List(own.flags), own.expected) << own.what << ", first read";
    const int ownRead = seam.Calls("RegEnumKeyExW");
    EXPECT_EQ(List(0), own.expected) << "default view, after the own view's";
    EXPECT_EQ(seam.Calls("RegEnumKeyExW"), ownRead) << "the default view is read again apart from the " << own.what;
    for (const char* round : {"first read", "kept"}) {
        const int reads = seam.Calls("RegEnumKeyExW");
        for (const View& view : views) EXPECT_EQ(List(view.flags), view.expected) << view.what << ", " << round;
        if (std::strcmp(round, "kept") == 0) {
            EXPECT_EQ(seam.Calls("RegEnumKeyExW"), reads) << "all three kept";
        }
    }

    // A change in the 32-bit view is seen there, and the 64-bit view's
    // listing is still kept.
    qxtest::WriteString(HKEY_LOCAL_MACHINE, "SOFTWARE\\WOW6432Node\\Lorvane\\Component Installed\\" + GuidText(blur),
                        nullptr, "Blur2");
    for (View& view : views)
        if (view.expected == blurListed) view.expected = {"Blur2 " + GuidText(blur)};
    const int reads = seam.Calls("RegEnumKeyExW");
    EXPECT_EQ(List(KEY_WOW64_64KEY), views[0].expected);
    EXPECT_EQ(seam.Calls("RegEnumKeyExW"), reads) << "the 64-bit view's listing is not read again";
    for (const View& view : views) EXPECT_EQ(List(view.flags), view.expected) << view.what << ", after the change";
    qx::effect_listing_cache::RemoveUser();
}

}  // namespace

/*
 * Turns a class id into text and into the path of its component key. The exported queries and the
 * internal helpers share one conversion, so a path handed to a caller is the one registration
 * uses.
 */
#include "registry/key_paths.h"

#include "common/caller_buffer.h"
#include "common/guid_text.h"
#include "common/unique_handle.h"

#include <cstring>

namespace qx {

QXINTRFCRESULT MakeClassIdText(REFCLSID classId, ClassIdText& out) {
    return QXConvertCLSIDToString(classId, out.text, sizeof out.text);
}

KeyPath ComponentKeyPath(const ClassIdText& classId) {
    KeyPath path;
    path.Append(kComponentRoot).Append("\\").Append(classId.text);
    return path;
}

}  // namespace qx

extern "C" QXINTRFCRESULT WINAPI QXConvertCLSIDToString(REFCLSID classId, char* buffer, DWORD capacity) {
    qx::UniqueUnicodeString wide;
    if (!NT_SUCCESS(RtlStringFromGUID(classId, wide.put())) || !wide) return QXINTRFC_CLSID_TO_TEXT_FAILED;

    char narrow[64];
    // Length is in bytes, hence the division. Given an explicit length the conversion adds no
    // terminator, so one byte is kept back for it.
    int written = WideCharToMultiByte(CP_ACP, 0, wide.get().Buffer, wide.get().Length / sizeof(wchar_t), narrow,
                                      sizeof narrow - 1, nullptr, nullptr);
    if (written <= 0) return QXINTRFC_CLSID_TO_TEXT_FAILED;
    narrow[written] = '\0';

    // At most `capacity` characters; the terminator only when it fits.
    DWORD size = static_cast<DWORD>(written) + 1;
    // For 38 characters, a capacity of 39 includes the terminator and 38 does not; both return OK.
    if (size > capacity) size = capacity;
    if (size > 0) {
        // Checked only when something is to be copied: capacity 0 accepts a null buffer.
        if (!buffer) return QXINTRFC_INVALID_ARGUMENT;
        std::memcpy(buffer, narrow, size);
    }
    return QXINTRFC_OK;
}

extern "C" QXINTRFCRESULT WINAPI QXQueryRegistrySubKeyNameForComponent(REFCLSID classId, char* buffer, DWORD capacity,
                                                                        DWORD* needed) {
    qx::ClassIdText text;
    QXINTRFCRESULT result = qx::MakeClassIdText(classId, text);
    if (result != QXINTRFC_OK) return result;
    qx::KeyPath path = qx::ComponentKeyPath(text);
    return qx::DeliverText(path.c_str(), static_cast<DWORD>(path.length() + 1), buffer, capacity, needed);
}

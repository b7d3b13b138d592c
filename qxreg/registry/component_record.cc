#include "qxreg/registry/component_record.h"

#include "common/registry_layout.h"
#include "common/unique_handle.h"

namespace qxreg {
namespace {

// The library's translation of a failed text read.
QXINTRFCRESULT TextResult(LONG error) {
    if (error == ERROR_SUCCESS) return QXINTRFC_OK;
    return error == ERROR_ACCESS_DENIED ? QXINTRFC_ACCESS_DENIED : QXINTRFC_REGISTRY_ERROR;
}

StoredValue ReadStored(HKEY key, const char* name) {
    StoredValue out;
    out.data.resize(64);
    for (;;) {
        DWORD size = static_cast<DWORD>(out.data.size());
        out.error = RegQueryValueExA(key, name, nullptr, &out.type, out.data.data(), &size);
        if (out.error == ERROR_MORE_DATA) {
            out.data.resize(size);
            continue;
        }
        out.data.resize(out.error == ERROR_SUCCESS ? size : 0);
        return out;
    }
}

}  // namespace

TextRead ReadKeyText(HKEY key, const char* name) {
    std::vector<char> buffer(qx::kEffectValueCapacity + 1);
    for (;;) {
        DWORD size = static_cast<DWORD>(buffer.size() - 1), type = REG_NONE;
        LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
        if (rc == ERROR_MORE_DATA) {
            buffer.resize(size + 1);
            continue;
        }
        if (rc != ERROR_SUCCESS) return TextRead{TextResult(rc), {}};
        if (type != REG_SZ) return TextRead{QXINTRFC_REGISTRY_ERROR, {}};
        buffer[size] = '\0';
        return TextRead{QXINTRFC_OK, buffer.data()};
    }
}

ComponentRecord ReadComponentRecord(const CLSID& classId) {
    ComponentRecord out;
    qx::UniqueHKey key;
    const std::string path = QueryComponentKeyPath(classId);
    const LONG rc = path.empty() ? ERROR_INVALID_PARAMETER
                                 : RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.put());
    if (rc != ERROR_SUCCESS) {
        out.framework.className = out.framework.file = TextRead{TextResult(rc), {}};
        out.count.error = rc;
        // A key that denies reading may still have a map that allows it.
        if (rc == ERROR_ACCESS_DENIED) out.machineMap = ReadObjectMap(HKEY_LOCAL_MACHINE, path);
        return out;
    }
    out.framework = {ReadKeyText(key.get(), qx::kClassNameValue), ReadKeyText(key.get(), qx::kFileValue)};
    out.count = ReadStored(key.get(), qx::kCountValue);
    out.machineMap = ReadObjectMapBelow(key.get());
    return out;
}

}  // namespace qxreg

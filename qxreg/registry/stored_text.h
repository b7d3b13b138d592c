// Values as the registry stores them, read through the wide-character
// functions: text in UTF-16 with a terminator, a list of texts each with its
// terminator and one more at the end, numbers in 4 or 8 bytes. Export shows
// the data and import rebuilds the bytes from it; where the rebuilt bytes
// would differ, export keeps the exact bytes as well.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qxreg {

bool IsTextType(DWORD type);  // REG_SZ, REG_EXPAND_SZ

// The text up to the first terminator, as UTF-8.
std::string TextOfStored(const std::vector<BYTE>& data);
std::vector<BYTE> StoredText(const std::string& utf8);

// The texts up to the empty one that ends the list.
std::vector<std::string> TextsOfStoredList(const std::vector<BYTE>& data);
std::vector<BYTE> StoredList(const std::vector<std::string>& utf8Texts);

// A REG_DWORD of 4 bytes or a REG_QWORD of 8; false for anything else.
bool NumberOfStored(DWORD type, const std::vector<BYTE>& data, unsigned long long& number);
std::vector<BYTE> StoredNumber(DWORD type, unsigned long long number);

// Whether the data alone (text, list or number) gives back exactly these bytes.
bool DataKeepsBytes(DWORD type, const std::vector<BYTE>& data);

}  // namespace qxreg

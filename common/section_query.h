// ntdll's query of a section (file-mapping object): its size as the system
// keeps it. The user-mode headers do not declare it.
#pragma once

#include <windows.h>
#include <winternl.h>

// SECTION_INFORMATION_CLASS's SectionBasicInformation.
constexpr ULONG kSectionBasicInformation = 0;

struct SectionBasicInformation {
    PVOID base;
    ULONG attributes;
    LARGE_INTEGER size;
};

extern "C" {
NTSYSAPI NTSTATUS NTAPI NtQuerySection(HANDLE section, ULONG informationClass, PVOID information, SIZE_T size,
                                       PSIZE_T returned);
}

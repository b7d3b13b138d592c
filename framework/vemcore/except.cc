/*
 * Implements the framework's exception, which carries an error code, a description and the
 * component concerned. The component is kept as a bare pointer and is not owned.
 */
#include "VemCore.h"

namespace ambrel {

CExcept::CExcept(const std::string& description, const CComponent* component, const std::string& extra)
    : typeName_("CExcept"), code_(ERRORCODE_UNSPECIFIED), description_(description), component_(component),
      extra_(extra) {}

CExcept::CExcept(ERRORCODE code, const std::string& description, const CComponent* component)
    : typeName_("CExcept"), code_(code), description_(description), component_(component) {}

CExcept::CExcept(const CExcept& other) = default;
CExcept& CExcept::operator=(const CExcept& other) = default;
CExcept::~CExcept() = default;

CExcept::ERRORCODE CExcept::What() const { return code_; }

// Points into this exception's own string, so it must not outlive the exception.
const char* CExcept::WhatAsString() const { return description_.c_str(); }

void CExcept::Cleanup() const {}

}  // namespace ambrel

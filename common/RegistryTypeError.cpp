/*
 * Builds the wide message once for message() and again as UTF-8 for what(), both from
 * messageFor().
 */
#include "RegistryTypeError.h"

#include "WideText.h"

RegistryTypeError::RegistryTypeError(const std::wstring& valueName)
    : std::runtime_error(WideText::toUtf8(messageFor(valueName))), m_message(messageFor(valueName))
{
}

std::wstring RegistryTypeError::messageFor(const std::wstring& valueName)
{
    return L"Invalid data type for '" + valueName + L"'";
}

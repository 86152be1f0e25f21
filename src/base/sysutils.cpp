/*
 * Wraps ParseInt32 so that text it rejects raises EConvertError quoting that text.
 */
#include "base/sysutils.h"

#include "base/exceptions.h"
#include "base/integer_text.h"

namespace vcl {

int StrToInt(const std::wstring& text) {
  if (std::optional<std::int32_t> value = ParseInt32(text)) return *value;
  throw EConvertError::InvalidInteger(text);
}

}  // namespace vcl

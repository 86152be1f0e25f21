// The rule by which the class library reads a signed 32-bit integer from text, on its
// own: no exception and nothing of Windows, so that every platform can check it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vcl {

// The value that StrToInt gives for this text, or nothing where StrToInt raises
// EConvertError (see StrToInt in base/sysutils.h for the accepted forms).
std::optional<std::int32_t> ParseInt32(std::wstring_view text);

}  // namespace vcl

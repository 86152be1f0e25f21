// Exceptions of the class library, each carrying the exact text that the user is shown.
#pragma once

#include <exception>
#include <string>

namespace vcl {

class Exception : public std::exception {
 public:
  explicit Exception(std::wstring message);

  const std::wstring& Message() const { return message_; }
  virtual const wchar_t* ClassName() const { return L"Exception"; }
  // The message in UTF-8, for code that only knows std::exception.
  const char* what() const noexcept override { return utf8Message_.c_str(); }

 private:
  std::wstring message_;
  std::string utf8Message_;
};

class EStringListError : public Exception {
 public:
  using Exception::Exception;
  const wchar_t* ClassName() const override { return L"EStringListError"; }

  static EStringListError IndexOutOfBounds(int index);
};

class EConvertError : public Exception {
 public:
  using Exception::Exception;
  const wchar_t* ClassName() const override { return L"EConvertError"; }

  static EConvertError InvalidInteger(const std::wstring& text);
};

class EFOpenError : public Exception {
 public:
  using Exception::Exception;
  const wchar_t* ClassName() const override { return L"EFOpenError"; }

  // "Cannot open file "<full path>". <system text>" for a Win32 error code.
  static EFOpenError ForFile(const std::wstring& path, unsigned long lastError);
};

class EFCreateError : public Exception {
 public:
  using Exception::Exception;
  const wchar_t* ClassName() const override { return L"EFCreateError"; }

  // "Cannot create file "<full path>". <system text>" for a Win32 error code.
  static EFCreateError ForFile(const std::wstring& path, unsigned long lastError);
};

class EInOutError : public Exception {
 public:
  EInOutError(int errorCode, std::wstring message);
  const wchar_t* ClassName() const override { return L"EInOutError"; }
  int ErrorCode() const { return errorCode_; }

  // The input/output error for a Win32 error code, with the class library's fixed texts.
  static EInOutError ForCode(int errorCode);
  // A path too long for the classic Win32 limit of MAX_PATH - 1 characters.
  static EInOutError PathTooLong();

 private:
  int errorCode_;
};

// Full form of a path as Win32 resolves it (current folder and drive applied);
// the path unchanged when it cannot be resolved.
std::wstring FullPathName(const std::wstring& path);

// The system's text for a Win32 error code, without trailing spaces, line breaks
// and full stops; "System error N" when the system has no text for it.
std::wstring SystemErrorText(unsigned long errorCode);

// UTF-8 form of UTF-16 text; unpaired surrogates become U+FFFD.
std::string ToUtf8(const std::wstring& text);

}  // namespace vcl

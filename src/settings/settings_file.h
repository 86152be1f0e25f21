// The settings file "pelomirt.cfg" in the user's profile folder: its path, the
// existence test, creation with the four defaults, and line-wise load and save.
#pragma once

#include <string>

#include "base/string_list.h"

namespace settings {

inline constexpr wchar_t kFileName[] = L"pelomirt.cfg";

// Line numbers of the four settings, from 0.
inline constexpr int kBackgroundTypeLine = 0;
inline constexpr int kColourCodeLine = 1;
inline constexpr int kMoviePathLine = 2;
inline constexpr int kLanguageLine = 3;

inline constexpr wchar_t kDefaultBackgroundType[] = L"0";
inline constexpr wchar_t kDefaultColourCode[] = L"C1C1C1";
inline constexpr wchar_t kDefaultMoviePath[] = L"<your_tarnoviska.swf>";
inline constexpr wchar_t kDefaultLanguage[] = L"ENGMUI";

// The value of USERPROFILE; the empty text when it is unset.
std::wstring ProfileFolder();

// The folder followed directly by "\pelomirt.cfg", with nothing normalised: the
// empty folder gives "\pelomirt.cfg", the root of the current drive.
std::wstring SettingsPath(const std::wstring& folder);

// Yes for a file or a link to a file that can be opened for reading or is held open
// by another process; no for a folder, a missing path or an invalid name. When the
// attributes cannot be read for another reason (access denied, a sharing
// violation), a directory search for the path decides.
bool FileExists(const std::wstring& path);

// Makes an empty file at the path (raising EInOutError by the system's error code
// when the folder takes no file; another process's save of the file is waited for as
// a load waits for it), then appends the four defaults to the list and
// saves it in the ANSI code page. When that save fails, the file made here is
// removed again before the save's error goes on: creation never leaves a settings
// file without its lines.
void CreateWithDefaults(const std::wstring& path, vcl::TStringList& lines);

// Load and save meet the file taken by another process's load or save for a moment now and
// then; they wait for it up to two seconds before they fail by the sharing violation. Load
// also waits as long for an empty file to be filled (another process creating it).
void Load(const std::wstring& path, vcl::TStringList& lines);
const std::wstring& Line(const vcl::TStringList& lines, int index);
void ReplaceLine(vcl::TStringList& lines, int index, std::wstring text);
// A save first removes what killed saves left beside the file: temporary files of the name
// saves give them ("~pl", one to four hexadecimal digits, ".tmp") last written more than a
// minute ago. No other file is touched.
void Save(const std::wstring& path, const vcl::TStringList& lines);

}  // namespace settings

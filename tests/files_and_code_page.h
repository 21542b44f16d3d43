#pragma once

// Files and names as the system under test has them, for the tests that need them: symbolic
// links, folders spelt as Linux spells them under Wine, the flags Explorer shows, files held open
// by another program, and the ANSI code page that names are kept in.

#include <functional>
#include <string>
#include <vector>

// A symbolic link at link to target (relative to link's folder, '/' between its parts), as the
// system makes it; false when it cannot be had. Under Wine it is a Linux link, which Wine shows
// as a plain file or folder; Windows itself makes links only with a privilege and gets none here.
bool MakeSymbolicLink(const std::string& target, const std::string& link);

#ifdef _WIN32
// The system's ANSI code page, which the texture-name field is kept in.
unsigned SystemCodePage();

// Under Wine, makes the folders names in folder as Linux makes them, each spelt as it stands, and
// waits until they are there; false elsewhere. Wine's folders are Linux's, case-sensitive, but
// Wine itself would take "a" for an existing "A", as it finds a name in any letter case.
bool MakeFoldersAsSpelt(const std::string& folder, const std::vector<std::string>& names);

// What Explorer shows of the file at path: its attribute flags FILE_ATTRIBUTE_HIDDEN and
// FILE_ATTRIBUTE_SYSTEM, both when it cannot be asked.
unsigned long ShownFlags(const std::string& path);

// Polls condition for a few seconds; whether it came true.
bool WaitFor(const std::function<bool()>& condition);

// A file opened for reading and writing with no sharing at all, as an editor or a game holding
// it would, for as long as the object lives.
class TFileHeldOpen {
public:
    explicit TFileHeldOpen(const std::string& path);
    ~TFileHeldOpen();
    TFileHeldOpen(const TFileHeldOpen&) = delete;
    TFileHeldOpen& operator=(const TFileHeldOpen&) = delete;

    bool IsOpen() const;

private:
    void* FHandle;
};
#endif

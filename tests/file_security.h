#pragma once

// Who a file lets in, as the tests make and compare it on Windows: security descriptors in their
// text form (SDDL, "D:P(A;;FA;;;S-1-5-21-...)").

#include <string>

// The security identifier of the user the tests run as, as text.
std::string UserSidText();

// The access list of the file or folder at path itself (a link at it not followed), as text
// ("D:..."); empty when it cannot be read.
std::string AccessListText(const std::string& path);

// Gives the file at path the access list that text ("D:...") describes, protected from what its
// folder passes on when text says so ("D:P..."); false when it cannot.
bool SetAccessListText(const std::string& path, const std::string& text);

// Makes the account that sidText names the owner of the file at path; false when the system
// does not let the user, or takes it without doing it.
bool SetOwnerText(const std::string& path, const std::string& sidText);

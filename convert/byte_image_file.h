#pragma once

#include "byte_image.h"

#include <string>

// Replaces the contents of image by every byte of the file at path; on a failure image stays as
// it was. Failures are reported with shownName, the name as the user knows it.
void LoadFromFile(TMemoryStream& image, const std::string& path, const std::string& shownName);

#pragma once

#include "byte_image.h"

// Pastes the 256 x 256 normal texture at the start of the kanji texture's first 256 rows.
// Headers and the rest of every destination row stay as they are, so pasting again gives the
// same bytes. Precondition: both images have at least their minimum sizes (TextureLayout).
void GenerateTex(const TMemoryStreamTex& source, TMemoryStreamTex& destination);

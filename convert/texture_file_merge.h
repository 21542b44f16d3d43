#pragma once

#include "output_file.h"
#include "texture_file.h"
#include "texture_merge.h"

// The paste of GenerateTex (texture_merge.h), written to output from the kanji texture file
// destination without holding it: the system copies the file and only the blocks that the paste
// changes are read, patched and written, whole. destination must still be the file as it was
// opened, before and after the copy (else the read error); output is then written as by
// TOutputFile::Write.
void GenerateTex(const TMemoryStreamTex& source, TTextureFile& destination, TOutputFile& output);

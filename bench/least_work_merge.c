/* The least work that a merge into files on the disk must do, for the benchmark to compare the
 * tool against, in C and linked to the C library alone, so that its start costs no more than a
 * program's must: the kanji texture copied into a temporary in the kernel; the normal texture's
 * 256 rows written over the copy where they go (the copy's pages are the kernel's own, so
 * nothing is read back); the font merged in memory and written to a temporary; both
 * temporaries flushed, both renamed over their targets, and the folder flushed once. No lock,
 * no record of the replacement, no backup of the old outputs. It uses nothing of the tool.
 *
 * Usage: least-work-merge NORMAL.fnt NORMAL.tex KANJI.fnt KANJI.tex OUT.fnt OUT.tex FIELD
 * FIELD is the texture name that the output font gets, as the tool would write it. The inputs
 * are the benchmark's own, of the layouts' sizes, and the outputs in one folder: beyond the
 * system's calls, nothing is checked. */

#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Texture: an 8-byte header, then rows of 4-byte pixels; the normal texture is 256 pixels wide,
 * the kanji texture 2048, and the normal image goes to the start of the kanji's first 256 rows. */
enum {
    TextureHeader = 8,
    NormalPitch = 256 * 4,
    KanjiPitch = 2048 * 4,
    PastedRows = 256,
};
/* Font: the texture-name field, then 56-byte glyph entries whose eight coordinates (4 bytes in)
 * are divided by 8 for glyphs 0 ... 253; glyphs 254 and 255 come from the kanji font. */
enum {
    FieldOffset = 12,
    FieldLength = 256,
    GlyphTable = 296,
    GlyphSize = 56,
    CoordinatesInGlyph = 4,
    Coordinates = 8,
    RescaledGlyphs = 254,
    KanjiGlyphsLength = 2 * GlyphSize,
};
static const float Divisor = 8.0f;
static const char TemporarySuffix[] = ".least-work";

struct Bytes {
    uint8_t* data;
    size_t size;
};

static int Fail(const char* what)
{
    perror(what);
    return 0;
}

/* The file opened for reading, and its size; -1 when it cannot be had. */
static int OpenForReading(const char* path, off_t* size)
{
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (file < 0 || fstat(file, &status) != 0) {
        Fail(path);
        return -1;
    }
    *size = status.st_size;
    return file;
}

static int ReadWhole(const char* path, struct Bytes* bytes)
{
    off_t size = 0;
    const int file = OpenForReading(path, &size);
    if (file < 0)
        return 0;
    bytes->size = (size_t)size;
    bytes->data = malloc(bytes->size ? bytes->size : 1);
    if (!bytes->data)
        return Fail(path);
    for (size_t done = 0; done < bytes->size;) {
        const ssize_t got = read(file, bytes->data + done, bytes->size - done);
        if (got <= 0)
            return Fail(path);
        done += (size_t)got;
    }
    close(file);
    return 1;
}

static int WriteAll(int file, const uint8_t* bytes, size_t size, const char* path)
{
    for (size_t done = 0; done < size;) {
        const ssize_t put = write(file, bytes + done, size - done);
        if (put <= 0)
            return Fail(path);
        done += (size_t)put;
    }
    return 1;
}

static int FlushAndClose(int file, const char* path)
{
    return (fsync(file) == 0 && close(file) == 0) || Fail(path);
}

/* The merged font, made from the normal font in place. */
static void MergeFont(struct Bytes* normalFont, const struct Bytes* kanjiFont, const char* field)
{
    for (size_t glyph = 0; glyph < RescaledGlyphs; ++glyph)
        for (size_t i = 0; i < Coordinates; ++i) {
            uint8_t* at = normalFont->data + GlyphTable + glyph * GlyphSize + CoordinatesInGlyph + i * sizeof(float);
            float value;
            memcpy(&value, at, sizeof value);
            value /= Divisor;
            memcpy(at, &value, sizeof value);
        }
    const size_t kanjiGlyphs = GlyphTable + RescaledGlyphs * GlyphSize;
    memcpy(normalFont->data + kanjiGlyphs, kanjiFont->data + kanjiGlyphs, KanjiGlyphsLength);
    memset(normalFont->data + FieldOffset, 0, FieldLength);
    memcpy(normalFont->data + FieldOffset, field, strlen(field));
}

static int CopyInKernel(int from, int to, off_t size, const char* path)
{
    for (off_t done = 0; done < size;) {
        const ssize_t copied = copy_file_range(from, NULL, to, NULL, (size_t)(size - done), 0);
        if (copied <= 0)
            return Fail(path);
        done += copied;
    }
    return 1;
}

static int PasteRows(int output, const struct Bytes* normalTexture, const char* path)
{
    for (size_t row = 0; row < PastedRows; ++row) {
        const uint8_t* pixels = normalTexture->data + TextureHeader + row * NormalPitch;
        if (pwrite(output, pixels, NormalPitch, (off_t)(TextureHeader + row * KanjiPitch)) != NormalPitch)
            return Fail(path);
    }
    return 1;
}

static int WriteTexture(const char* kanjiPath, const struct Bytes* normalTexture, const char* temporary)
{
    off_t size = 0;
    const int kanji = OpenForReading(kanjiPath, &size);
    if (kanji < 0)
        return 0;
    const int output = open(temporary, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (output < 0)
        return Fail(temporary);
    const int written = CopyInKernel(kanji, output, size, temporary) && PasteRows(output, normalTexture, temporary);
    close(kanji);
    return written && FlushAndClose(output, temporary);
}

static int WriteFlushed(const char* path, const struct Bytes* bytes)
{
    const int file = open(path, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (file < 0)
        return Fail(path);
    return WriteAll(file, bytes->data, bytes->size, path) && FlushAndClose(file, path);
}

static int Rename(const char* from, const char* to)
{
    return rename(from, to) == 0 || Fail(to);
}

/* The folder of path, with its delimiter, or "."; into folder, which holds path's length + 2. */
static void FolderOf(const char* path, char* folder)
{
    const char* slash = strrchr(path, '/');
    if (!slash) {
        strcpy(folder, ".");
        return;
    }
    memcpy(folder, path, (size_t)(slash - path) + 1);
    folder[slash - path + 1] = '\0';
}

static int FlushFolder(const char* path)
{
    char* folder = malloc(strlen(path) + 2);
    if (!folder)
        return Fail(path);
    FolderOf(path, folder);
    const int handle = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int flushed = (handle >= 0 && fsync(handle) == 0) || Fail(folder);
    if (handle >= 0)
        close(handle);
    free(folder);
    return flushed;
}

/* path with the temporary suffix, in new memory. */
static char* TemporaryOf(const char* path)
{
    char* temporary = malloc(strlen(path) + sizeof TemporarySuffix);
    if (temporary) {
        strcpy(temporary, path);
        strcat(temporary, TemporarySuffix);
    }
    return temporary;
}

int main(int argc, char** argv)
{
    if (argc != 8) {
        fprintf(stderr, "Usage: least-work-merge NORMAL.fnt NORMAL.tex KANJI.fnt KANJI.tex OUT.fnt OUT.tex FIELD\n");
        return 2;
    }
    const char* outFont = argv[5];
    const char* outTexture = argv[6];
    char* fontTemporary = TemporaryOf(outFont);
    char* textureTemporary = TemporaryOf(outTexture);
    struct Bytes normalFont, normalTexture, kanjiFont;
    if (!fontTemporary || !textureTemporary) {
        Fail("least-work-merge");
        return 1;
    }
    if (!ReadWhole(argv[1], &normalFont) || !ReadWhole(argv[2], &normalTexture) || !ReadWhole(argv[3], &kanjiFont))
        return 1;
    MergeFont(&normalFont, &kanjiFont, argv[7]);
    if (!WriteTexture(argv[4], &normalTexture, textureTemporary) || !WriteFlushed(fontTemporary, &normalFont))
        return 1;
    if (!Rename(textureTemporary, outTexture) || !Rename(fontTemporary, outFont) || !FlushFolder(outTexture))
        return 1;
    return 0;
}

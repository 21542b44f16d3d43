/*
 * Builds the texts for edits that are refused and for edits that deserve a warning. The EditError
 * functions return a TConvertError without throwing it, so the caller decides when to throw; the
 * EditFinding functions return plain strings. Nothing here checks the names or counts passed in:
 * they go into the sentence as given, so the caller must have established the case first.
 */
#include "edit_errors.h"

namespace EditError {

TConvertError PictureNotReadable(const std::string& picture, const std::string& why)
{
    // why follows a colon and ends the message, so it should read as a reason without a full stop.
    return TConvertError("The picture " + picture + " cannot be read: " + why);
}

TConvertError PictureWithSixteenBits(const std::string& picture)
{
    return TConvertError("The picture " + picture +
                         " has 16 bits per channel, which would have to be rounded: save it with 8 bits per channel");
}

TConvertError PictureOfAnotherSize(const std::string& picture, std::size_t width, std::size_t height,
                                   const std::string& texture, std::size_t textureWidth, std::size_t textureRows)
{
    // The picture's size comes first, then the texture's. The --width hint repeats the texture's
    // width, not the picture's: for a 512 x 256 picture of a texture pictured at 256 x 512 it says
    // --width 256.
    return TConvertError("The picture " + picture + " is " + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels, but the texture " + texture + " is pictured at " + std::to_string(textureWidth) +
                         " x " + std::to_string(textureRows) + " (--width " + std::to_string(textureWidth) + ")");
}

TConvertError TableTooLarge(const std::string& table, std::uint64_t size, std::size_t limit)
{
    return TConvertError("The glyph table " + table + " is " + std::to_string(size) +
                         " bytes, more than a glyph table takes (" + std::to_string(limit) + ")");
}

TConvertError TableNotTaken(const std::string& table, const std::string& why)
{
    return TConvertError("The glyph table " + table + ", " + why);
}

TConvertError PairChangedWhileWaiting(const std::string& font, const std::string& texture,
                                      const std::string& textureNow)
{
    // texture is the name from before the wait and textureNow the one found after it; swapped,
    // they would still compile but tell the story backwards.
    return TConvertError("The font " + font + " was changed by another program while the edit waited for it: it "
                         "named the texture " + texture + ", and now names " + textureNow +
                         "; nothing was written. Look at the pair, then edit it again");
}

TConvertError PictureWithoutTransparency(const std::string& picture, const std::string& texture,
                                         std::size_t madeOpaque, std::size_t pixels)
{
    // madeOpaque is a part of pixels, the texture's total, so the message shows how much
    // transparency would be lost.
    return TConvertError("The picture " + picture + " has no transparency, so " + std::to_string(madeOpaque) +
                         " of the " + std::to_string(pixels) + " pixels of the texture " + texture +
                         " that it replaces would become opaque, and the glyphs solid boxes: save the picture "
                         "with transparency (RGBA, 32 bits), or give --keep-alpha to take only its colours and "
                         "keep the texture's transparency");
}

} // namespace EditError

namespace EditFinding {

std::string PartialAlphaCut(const std::string& picture, const std::string& texture, std::size_t madeWhole,
                            std::size_t partial)
{
    // Here the total is only the partly transparent pixels, not the whole texture: 90 and 100 read
    // as "90 of the 100 partly transparent pixels".
    return "the picture " + picture + " makes " + std::to_string(madeWhole) + " of the " + std::to_string(partial) +
           " partly transparent pixels of " + texture +
           " fully transparent or opaque, so the glyphs lose their smooth edges (saved with a palette?): save "
           "it as RGBA, 32 bits";
}

std::string EntryMovedOutside(std::size_t entry, const std::string& texture, std::size_t width, std::size_t height)
{
    // The entry number is printed as passed, with no offset added.
    return "the edit moves entry " + std::to_string(entry) + " outside the texture " + texture + " (" +
           std::to_string(width) + " x " + std::to_string(height) +
           " pixels): the game would draw it from elsewhere (a number read with a decimal comma?)";
}

std::string MoreEntriesMovedOutside(std::size_t count)
{
    // "more" makes sense only after entries already named one by one. A count of 1 gives "1 more
    // entry", 3 gives "3 more entries"; 0 would still give a sentence, so the caller leaves it
    // out.
    return "the edit moves " + std::to_string(count) + " more " + (count == 1 ? "entry" : "entries") +
           " outside the texture";
}

} // namespace EditFinding

// vorbis_headers.h -- checks of the Vorbis header packets that stb_vorbis takes on trust.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The comment header (the second packet): every length in it stays inside the packet, as
// libvorbis demands. stb_vorbis allocates whatever they claim, gigabytes included.
bool VorbisCommentsFitTheirPacket(const std::vector<std::uint8_t>& packet);

// The setup header (the third packet): its codebooks can be read to their end, and none with a
// value table has more than kMaxCodebookValues entries × dimensions. stb_vorbis multiplies those
// into allocation sizes held in an int, which a made-up codebook overflows; real ones are a few
// thousand.
inline constexpr std::uint64_t kMaxCodebookValues = std::uint64_t{1} << 24;
bool VorbisCodebooksAreBounded(const std::vector<std::uint8_t>& packet);

// Both checks on the header packets of checked pages (ogg_pages.h); false also when the pages
// end before the setup header does.
bool VorbisHeadersAreSafe(const std::uint8_t* pages, std::size_t size);

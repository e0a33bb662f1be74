// The icons of a Windows program (a PE image: .exe or .dll), read from its resource
// section: the first icon group (RT_GROUP_ICON) and the icon images (RT_ICON) it names,
// put together as the bytes of an .ico file.
//
// The file is untrusted input: every offset, size and count is checked against the
// bytes given before it is used, and nothing is read outside them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace melvaro::winicon {

// The first icon group of `image` (directory order: named groups before numbered ones,
// the first language of each) as an .ico file; nullopt when the file is not a PE image,
// has no resources, no icon group, or an icon group none of whose images is present.
// Images a group names but the file lacks are left out.
std::optional<std::vector<uint8_t>> FirstIconGroup(std::span<const uint8_t> image);

}  // namespace melvaro::winicon

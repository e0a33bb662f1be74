/*
 * Maps medium kind codes to display names and speed units. It also turns GET CONFIGURATION profile
 * numbers into kinds, and into medium names with an erasable flag. Kind names come from a table
 * indexed by kind. Profiles go through a switch or a scan of a static table, and an unlisted
 * profile falls back to kKindUnknown or a placeholder name.
 */
#include "medium_kinds.h"

namespace melvaro {

// Entries 7 to 9 all read "DVD-RW" and 17 to 18 both read "BD-R", so the recording-mode variants
// of one medium show a single name.
const std::array<std::string_view, kMediumKindCount> MediumKindNames = {
    "UNKNOWN", "CD-ROM",  "CD-R",   "CD-RW",  "DVD-ROM", "DVD-R",    "DVD-RAM",
    "DVD-RW",  "DVD-RW",  "DVD-RW", "DVD+RW", "DVD+R",   "DVD+R DL", "DDCD-ROM",
    "DDCD-R",  "DDCD-RW", "BD-ROM", "BD-R",   "BD-R",    "BD-RE",
};

std::string_view MediumKindName(uint8_t kind) {
  // A kind past the table, such as 25, gets entry 0 ("UNKNOWN") instead of reading beyond the
  // array.
  return kind < MediumKindNames.size() ? MediumKindNames[kind] : MediumKindNames[0];
}

double SpeedUnit(uint8_t kind) {
  // Every kind outside the BD and DVD ranges gets the CD unit, double-density CDs and kKindUnknown
  // included.
  if (BdKind(kind)) return 4496;
  if (DvdKind(kind)) return 1385;
  return 176.4;
}

// Profiles with no case, such as 0015h or the HD DVD ones, give kKindUnknown although
// MediumNameOfProfile names them; kKindDvdRw (7) is never returned here.
uint8_t KindOfProfile(uint16_t profile) {
  switch (profile) {
    case 0x0008:
      return kKindCdRom;
    case 0x0009:
      return kKindCdR;
    case 0x000A:
      return kKindCdRw;
    case 0x0010:
      return kKindDvdRom;
    case 0x0011:
      return kKindDvdR;
    case 0x0012:
      return kKindDvdRam;
    case 0x0013:
      return kKindDvdRwRestricted;
    case 0x0014:
      return kKindDvdRwSequential;
    case 0x001A:
      return kKindDvdPlusRw;
    case 0x001B:
      return kKindDvdPlusR;
    case 0x002B:
      return kKindDvdPlusRDl;
    case 0x0020:
      return kKindDdcdRom;
    case 0x0021:
      return kKindDdcdR;
    case 0x0022:
      return kKindDdcdRw;
    case 0x0040:
      return kKindBdRom;
    case 0x0041:
      return kKindBdR;
    case 0x0042:
      return kKindBdRRrm;
    case 0x0043:
      return kKindBdRe;
    default:
      return kKindUnknown;
  }
}

std::string_view MediumNameOfProfile(uint16_t profile, bool* erasable) {
  struct TName {
    uint16_t profile;
    std::string_view name;
    bool erasable;
  };
  static constexpr TName kNames[] = {
      {0x0001, "Non-removable disk", false},
      {0x0002, "Removable disk", false},
      {0x0003, "MO Eraseable", true},
      {0x0004, "MO Write Once", false},
      {0x0005, "AS-MO", false},
      {0x0008, "CD-ROM", false},
      {0x0009, "CD-R", false},
      {0x000A, "CD-RW", true},
      {0x0010, "DVD-ROM", false},
      {0x0011, "DVD-R", false},
      {0x0012, "DVD-RAM", false},
      {0x0013, "DVD-RW Restricted Overwrite", true},
      {0x0014, "DVD-RW Sequential Recording", true},
      {0x0015, "DVD-R DL", false},
      {0x0016, "DVD-R DL Layer Jump", false},
      {0x0017, "DVD-RW DL", true},
      {0x0018, "DVD-Download", false},
      {0x001A, "DVD+RW", true},
      {0x001B, "DVD+R", false},
      {0x0020, "DDCD-ROM", false},
      {0x0021, "DDCD-R", false},
      {0x0022, "DDCD-RW", true},
      {0x002A, "DVD+RW DL", true},
      {0x002B, "DVD+R DL", false},
      {0x0040, "BD-ROM", false},
      {0x0041, "BD-R", false},
      {0x0042, "BD-R", false},
      {0x0043, "BD-RE", true},
      {0x0050, "HD DVD-ROM", false},
      {0x0051, "HD DVD-R", false},
      {0x0052, "HD DVD-RAM", true},
      {0x0053, "HD DVD-RW", true},
  };
  // A linear scan in which the first match wins; profiles 0041h and 0042h both give "BD-R".
  for (const TName& n : kNames)
    if (n.profile == profile) {
      // erasable may be null; when it is not, it is written on the found path and on the not-found
      // path alike.
      if (erasable) *erasable = n.erasable;
      return n.name;
    }
  if (erasable) *erasable = false;
  return "???????";
}

}  // namespace melvaro

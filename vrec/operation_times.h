// How long a real recorder takes for its long operations, in seconds; the drive's
// time-scale (drive_config.h) turns them into the model's durations. Operations not
// named here end at once.
#pragma once

namespace melvaro::vrec::seconds {

// CLOSE TRACK/SESSION.
inline constexpr double kCdCloseSession = 15;
inline constexpr double kCdCloseDisc = 25;  // multisession 00b: no next session
inline constexpr double kDvdMinusCloseTrack = 5;
inline constexpr double kDvdMinusCloseSession = 45;
inline constexpr double kDvdMinusCloseDisc = 90;
inline constexpr double kDvdPlusCloseTrack = 5;
inline constexpr double kDvdPlusCloseSession = 30;
inline constexpr double kDvdPlusFinalize = 60;
inline constexpr double kDvdPlusDlFinalize = 120;
inline constexpr double kDvdPlusRwCompatibleClose = 30;
inline constexpr double kDvdPlusRwStopFormat = 2;
inline constexpr double kRestrictedOverwriteCloseSession = 20;
inline constexpr double kBdRCloseTrack = 2;
inline constexpr double kBdRCloseSession = 20;
inline constexpr double kBdRFinalize = 40;

// FORMAT UNIT.
inline constexpr double kDvdRwQuickFormat = 60;
inline constexpr double kDvdRwFullFormat = 1800;
inline constexpr double kDvdRwQuickGrow = 30;
inline constexpr double kDvdRamFullFormat = 3600;
// A DVD+RW formats in the background: the command returns at once, the format is
// complete this long after it started.
inline constexpr double kDvdPlusRwBackgroundFormat = 1200;
// Blu-ray: the quick format (00h, 31h) writes the disc's management areas; a
// certification verifies the user area, quickly or, per layer, whole.
inline constexpr double kBdQuickFormat = 60;
inline constexpr double kBdQuickCertification = 120;
inline constexpr double kBdFullCertificationPerLayer = 5400;

// BLANK.
inline constexpr double kCdRwMinimalBlank = 60;
inline constexpr double kCdRwFullBlank = 600;
inline constexpr double kDvdRwMinimalBlank = 60;
inline constexpr double kDvdRwFullBlank = 3600;

}  // namespace melvaro::vrec::seconds

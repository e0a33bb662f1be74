// The main() of the application's tests: GoogleTest inside a QApplication on the
// offscreen platform with a 1920 x 1080 screen (unless QT_QPA_PLATFORM names another
// platform or screen), so windows are created, shown and painted without a display.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM",
            "offscreen:configfile=" MELVARO_APP_TEST_DATA "/screen-1920x1080.json");
  }
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}

// Leaks inside the sound system's client libraries that Qt Multimedia loads for the
// preview player (PulseAudio, and the GLib main loop it runs on): nothing of Melvaro's.
// Read by LeakSanitizer in the sanitizer builds; unused otherwise.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libpulse.so\nleak:libpulsecommon\nleak:libglib-2.0.so\n";
}

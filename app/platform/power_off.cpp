/*
 * Asks logind over the system D-Bus to power the machine off, reporting its error text when it
 * refuses.
 */
#include "platform/power_off.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace melvaro {

bool RequestPowerOff(QString* error) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"));
  call << true;  // interactive: polkit may ask the user
  const QDBusMessage reply = QDBusConnection::systemBus().call(call);
  // The call blocks until the reply; any error reply, a refused authorization included, returns
  // false.
  if (reply.type() == QDBusMessage::ErrorMessage) {
    if (error) *error = reply.errorMessage();
    return false;
  }
  return true;
}

}  // namespace melvaro

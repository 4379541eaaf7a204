/*
 * Takes one screenshot through the desktop portal over the session bus and returns either an image
 * or an error worded for the user. The call itself only starts a request; the result arrives later
 * as a Response signal, which ResponseWaiter stores while a local event loop waits for it or for
 * the timeout. The answer's code is then sorted into refusal, failure or success, and on success
 * the file it names is loaded, removed if it was made for this call, and converted.
 */
#include "PortalScreenshot.h"

#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

#include "PortalScreenshot_p.h"

namespace qg::portal {

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Deletes the entry that Refused looks up, the table and the id both being "screenshot".
const char* kForget =
    "To be asked again, forget that answer:\n"
    "  gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore"
    " --object-path /org/freedesktop/impl/portal/PermissionStore"
    " --method org.freedesktop.impl.portal.PermissionStore.DeletePermission screenshot screenshot \"\"\n"
    "then start Quillglass again and choose Allow.";

std::string Words(const QString& s) { return s.toStdString(); }

// The portal wrote the file for this call into the user's folders: it goes.
// A file elsewhere (a sandbox's document store) is not ours to remove.
void RemoveIfOurs(const QString& path, const QDateTime& asked) {
  const QFileInfo info(path);
  // The slash added to the home path keeps a sibling such as /home/ab from passing as part of
  // /home/a.
  const QString home = QDir::homePath();
  if (!info.isFile() || !info.absoluteFilePath().startsWith(home + QLatin1Char('/'))) return;
  // Two seconds of slack allow for coarse file times: asked at 12:00:10, a file from 12:00:09 is
  // removed and one from 12:00:07 stays.
  if (info.lastModified() < asked.addSecs(-2)) return;
  QFile::remove(path);
}

// GNOME's portal answers a refusal as "other" (2), not as the user's
// cancel (1); the refusal itself is in the permission store, kept for
// programs outside a sandbox under the empty app id.
bool Refused(QDBusConnection& bus) {
  QDBusMessage lookup = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
      QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
      QStringLiteral("org.freedesktop.impl.portal.PermissionStore"), QStringLiteral("Lookup"));
  lookup << QStringLiteral("screenshot") << QStringLiteral("screenshot");
  const QDBusMessage reply = bus.call(lookup, QDBus::Block, 5000);
  // If the store cannot be asked or answers with nothing, this counts as no refusal, and the
  // caller reports the portal's plain code instead.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  const QDBusArgument table = reply.arguments().at(0).value<QDBusArgument>();
  QMap<QString, QStringList> permissions;
  table >> permissions;
  // The table maps app ids to lists of permissions; a missing entry gives an empty list and so
  // false.
  return permissions.value(QString()).contains(QStringLiteral("no"));
}

}  // namespace

void ResponseWaiter::Response(uint code, const QVariantMap& results) {
  // The fields are filled before Done is emitted, since Done ends the wait in TakeScreenshot,
  // which then reads them.
  answered = true;
  this->code = code;
  this->results = results;
  emit Done();
}

Shot TakeScreenshot(std::chrono::milliseconds wait) {
  Shot shot;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    shot.error = "there is no session bus to reach the desktop's screenshot portal on (is DBUS_SESSION_BUS_ADDRESS "
                 "set?). Quillglass needs xdg-desktop-portal to read the screen in a Wayland session.";
    return shot;
  }
  // The answer comes as a signal on a request object whose path is known
  // before the call: listened to first, so no answer can slip past.
  const QString token = QStringLiteral("quillglass%1").arg(QRandomGenerator::global()->generate());
  // The portal builds the request path from the caller's bus name and the handle_token: ":1.42"
  // loses its colon and becomes "1_42", giving /request/1_42/ and the token. Any difference here
  // and the signal would not be heard.
  QString sender = bus.baseService().mid(1);
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  const QString request = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
  ResponseWaiter waiter;
  bus.connect(kPortal, request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
              &waiter, SLOT(Response(uint, QVariantMap)));

  // Taken before the call, so that a file the portal writes for it is not older than this.
  const QDateTime asked = QDateTime::currentDateTime();
  QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPath, QStringLiteral("org.freedesktop.portal.Screenshot"),
                                                     QStringLiteral("Screenshot"));
  call << QString() << QVariantMap{{QStringLiteral("handle_token"), token},
                                   {QStringLiteral("interactive"), false},
                                   {QStringLiteral("modal"), true}};
  // The reply only acknowledges the request, so the 25 seconds bound the start of it; the user's
  // answer has its own time, wait.
  const QDBusMessage reply = bus.call(call, QDBus::Block, 25000);
  if (reply.type() == QDBusMessage::ErrorMessage) {
    const QString name = reply.errorName();
    // These three errors mean that nothing on the bus offers the screenshot interface, so the
    // advice is to install it. Other errors are passed on with their name.
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
        name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
      shot.error = "no screenshot portal answers on the session bus (" + Words(reply.errorMessage()) +
                   "). Quillglass reads the screen of a GNOME Wayland session through it: install "
                   "xdg-desktop-portal and xdg-desktop-portal-gnome, log in again, and start Quillglass again.";
    else
      shot.error = "the screenshot portal failed (" + Words(name) + ": " + Words(reply.errorMessage()) + ").";
    bus.disconnect(kPortal, request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                   &waiter, SLOT(Response(uint, QVariantMap)));
    return shot;
  }

  // If Response has already run, Done is past, and a loop started now would sit out the whole
  // timeout.
  if (!waiter.answered) {
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&waiter, &ResponseWaiter::Done, &loop, &QEventLoop::quit);
    timer.start(int(wait.count()));
    // Ends on the answer or on the timer; the answered flag tells which.
    loop.exec();
  }
  bus.disconnect(kPortal, request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                 &waiter, SLOT(Response(uint, QVariantMap)));
  if (!waiter.answered) {
    // The question stays up otherwise: it is withdrawn.
    bus.call(QDBusMessage::createMethodCall(kPortal, request, QStringLiteral("org.freedesktop.portal.Request"),
                                            QStringLiteral("Close")),
             QDBus::Block, 2000);
    shot.error = "the desktop asked whether Quillglass may take screenshots, and no answer came within " +
                 std::to_string(wait.count() / 1000) + " seconds. Start Quillglass again and choose Allow.";
    return shot;
  }
  // Code 1 is a refusal by itself. For another code that is not 0 the permission store is asked,
  // which can block for up to 5 seconds; a success skips that.
  if (waiter.code == 1 || (waiter.code != 0 && Refused(bus))) {
    shot.error = std::string("the desktop does not allow Quillglass to take screenshots (the answer to its question "
                             "was no, now or before), so there is nothing to pin.\n") + kForget;
    return shot;
  }
  if (waiter.code != 0) {
    shot.error = "the screenshot portal could not take the screenshot (it answered " + std::to_string(waiter.code) + ").";
    return shot;
  }
  const QUrl uri(waiter.results.value(QStringLiteral("uri")).toString());
  const QString path = uri.toLocalFile();
  // The image is loaded by path, so an address that is not a local file cannot be used.
  if (!uri.isLocalFile() || path.isEmpty()) {
    shot.error = "the screenshot portal answered with no file (\"" + Words(uri.toString()) + "\").";
    return shot;
  }
  QImage image(path);
  // The constructor has read the pixels into memory, so the file can go now. This comes before the
  // check below so that a file that would not decode is removed as well.
  RemoveIfOurs(path, asked);
  if (image.isNull()) {
    shot.error = "the screenshot the portal wrote (" + Words(path) + ") could not be read.";
    return shot;
  }
  // Gives four bytes a pixel, the layout PortalReader hands to MapOnto as 32-bit values.
  shot.image = image.convertToFormat(QImage::Format_RGB32);
  return shot;
}

}  // namespace qg::portal

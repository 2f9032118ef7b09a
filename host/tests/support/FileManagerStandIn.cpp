// A file manager for the test session bus: it takes the name org.freedesktop.FileManager1,
// answers ShowItems, ShowFolders and ShowItemProperties, and prints each call as
// "METHOD URI… STARTUP-ID" on standard output ("ready" once the name is taken).

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QObject>
#include <QStringList>
#include <cstdio>

namespace {

class FileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

  public slots:
    void ShowItems(const QStringList& uris, const QString& startupId) {
        print("ShowItems", uris, startupId);
    }
    void ShowFolders(const QStringList& uris, const QString& startupId) {
        print("ShowFolders", uris, startupId);
    }
    void ShowItemProperties(const QStringList& uris, const QString& startupId) {
        print("ShowItemProperties", uris, startupId);
    }

  private:
    static void print(const char* method, const QStringList& uris, const QString& startupId) {
        std::printf("%s %s [%s]\n", method, qPrintable(uris.join(QLatin1Char(' '))),
                    qPrintable(startupId));
        std::fflush(stdout);
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    FileManager manager;
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.FileManager1"))) {
        std::fprintf(stderr, "cannot register the file manager: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

#include "FileManagerStandIn.moc"

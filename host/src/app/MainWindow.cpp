/*
 * Hosts the given page in a web view as the window's only content, wires the developer-tools and
 * quit shortcuts, and turns a close request into hiding or quitting. The developer-tools window is
 * made on first request and reused; it deletes itself on close and is held through a QPointer, so
 * the next request after closing builds a fresh one.
 */
#include "app/MainWindow.hpp"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "config/AppConfig.hpp"

namespace orvane {

MainWindow::MainWindow(QWebEnginePage* page, QWidget* parent)
    : QMainWindow(parent), view_(new QWebEngineView(this)) {
    setObjectName(config::kMainWindowLabel);
    setWindowTitle(config::kMainWindowTitle);
    view_->setPage(page);
    setCentralWidget(view_);
    resize(config::kMainWindowSize);
    setMinimumSize(config::kMainWindowMinimumSize);

    for (const QKeySequence& keys : {QKeySequence(Qt::Key_F12), QKeySequence("Ctrl+Shift+I")}) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this,
                &MainWindow::showDeveloperTools);
    }
    // The application menu's quit entry where the system has no application menu.
    connect(new QShortcut(QKeySequence::Quit, this), &QShortcut::activated, this,
            [] { QCoreApplication::exit(0); });
    connect(page->action(QWebEnginePage::InspectElement), &QAction::triggered, this,
            &MainWindow::showDeveloperTools);
}

QWebEnginePage* MainWindow::page() const {
    return view_->page();
}

void MainWindow::present(bool focus) {
    // showNormal restores a minimized window first, since show alone leaves it minimized.
    if (isMinimized())
        showNormal();
    show();
    if (focus) {
        raise();
        activateWindow();
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The event is always ignored: this path never closes the window, it only hides it or ends the
    // whole application.
    event->ignore();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        // Hidden once the close request is over: hiding from inside it leaves the window
        // refusing every later close request.
        QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
    } else {
        QCoreApplication::quit();
    }
}

void MainWindow::showDeveloperTools() {
    // The tools view has no parent, so it is a top-level window of its own; setInspectedPage links
    // it to this page only when it is created.
    if (!developerTools_) {
        developerTools_ = new QWebEngineView();
        developerTools_->setAttribute(Qt::WA_DeleteOnClose);
        developerTools_->setWindowTitle(QStringLiteral("%1 — DevTools").arg(windowTitle()));
        developerTools_->resize(1000, 700);
        developerTools_->page()->setInspectedPage(page());
    }
    developerTools_->show();
    developerTools_->raise();
    developerTools_->activateWindow();
}

}  // namespace orvane

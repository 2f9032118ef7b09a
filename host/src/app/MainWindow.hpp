#pragma once

#include <QMainWindow>
#include <QPointer>

class QWebEngineProfile;
class QWebEngineView;
class QWebEnginePage;

namespace orvane {

// The main window "main": the embedded page in a web view. A close request only hides the
// window, the application going on in the tray; where the system shows no tray, hiding would
// leave no way back, so there the close request ends the application. Developer tools open with
// F12, Ctrl+Shift+I or the page's "Inspect" menu item; Ctrl+Q ends the application as the
// application menu's quit entry does.
class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    MainWindow(QWebEnginePage* page, QWidget* parent = nullptr);

    QWebEnginePage* page() const;

    // Shows the window; with focus it is also raised and activated.
    void present(bool focus);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void showDeveloperTools();

    QWebEngineView* view_;
    QPointer<QWebEngineView> developerTools_;
};

}  // namespace orvane

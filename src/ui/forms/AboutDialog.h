#pragma once

#include <QDialog>

class QLabel;
class Session;

// Rightform, "版权说明": the program's name, version and licence and the libraries' notices.
// The site label and the picture open the provider's web site; Com closes.
class AboutDialog final : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(Session& session, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openSite();

    Session& session_;
    QLabel* picture_ = nullptr;
};

#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class Session;

// FBtn, "修改公告内容": the company announcement, downloaded afresh when the dialog opens.
// "保存" uploads it and closes once the server took it; a refusal is shown and the text stays
// to be mended. "关闭" closes.
class AnnouncementDialog final : public QDialog {
    Q_OBJECT
public:
    explicit AnnouncementDialog(Session& session, QWidget* parent = nullptr);

private:
    void save();

    Session& session_;
    QPlainTextEdit* text_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
};

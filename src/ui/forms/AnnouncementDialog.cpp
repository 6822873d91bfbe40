/*
 * Edits the company announcement. The constructor builds the text box with its copy-and-paste menu
 * and two buttons that Enter never presses. It then downloads the current announcement and loads
 * the stored parameter into the box. save uploads the text and closes only when the upload
 * succeeds.
 */
#include "ui/forms/AnnouncementDialog.h"

#include "base/Session.h"
#include "store/forms/CopyPasteMenu.h"
#include "store/forms/FontSetting.h"
#include "store/Params.h"
#include "ui/Announcement.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

AnnouncementDialog::AnnouncementDialog(Session& session, QWidget* parent) : QDialog(parent), session_(session)
{
    setObjectName(u"FBtn"_s);
    setWindowTitle(u"修改公告内容"_s);

    text_ = new QPlainTextEdit(this);
    text_->setObjectName(u"BtnText"_s);
    // Tab moves the focus on instead of typing a tab into the announcement.
    text_->setTabChangesFocus(true);
    auto* copyPaste = new CopyPasteMenu(this);
    copyPaste->install(text_);

    saveButton_ = new QPushButton(u"保存"_s, this);
    saveButton_->setObjectName(u"Save"_s);
    closeButton_ = new QPushButton(u"关闭"_s, this);
    closeButton_->setObjectName(u"Close"_s);
    // Enter makes a new line of the announcement.
    for (QPushButton* button : {saveButton_, closeButton_})
        button->setAutoDefault(false);
    connect(saveButton_, &QPushButton::clicked, this, &AnnouncementDialog::save);
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton_);
    buttons->addWidget(closeButton_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_, 1);
    layout->addLayout(buttons);
    ApplyFontSetting(*this, session.settings);
    resize(520, 320);

    // Another user may have changed it since the bulletin was filled; a failed download
    // leaves the stored text to edit.
    DownloadAnnouncement(session_, true);
    // Stored line ends "\r\n" become "\n", so "a\r\nb" shows as two lines with no stray carriage
    // return.
    text_->setPlainText(GetParam(session_.db, ParamName::Announcement).replace(u"\r\n"_s, u"\n"_s));
}

void AnnouncementDialog::save()
{
    // On failure the dialog stays open with the edited text, ready for another try.
    if (UploadAnnouncement(session_, text_->toPlainText()))
        accept();
}

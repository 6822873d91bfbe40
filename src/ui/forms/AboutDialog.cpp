/*
 * Builds the about dialog from the About() text. The program icon sits at the left across three
 * rows, beside the enlarged program name, the version and the site link. Wrapped, selectable
 * notices and a close button lie below them. The link and a click on the picture both open the
 * provider's site through the prompter. The picture gets its clicks through an event filter,
 * because a QLabel sends no click signal.
 */
#include "ui/forms/AboutDialog.h"

#include "base/Prompter.h"
#include "base/Session.h"
#include "store/forms/FontSetting.h"
#include "ui/About.h"
#include "ui/forms/MainPictures.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

using namespace Qt::StringLiterals;

AboutDialog::AboutDialog(Session& session, QWidget* parent) : QDialog(parent), session_(session)
{
    setObjectName(u"Rightform"_s);
    setWindowTitle(u"版权说明"_s);
    // Before the labels, which take the size from the dialog.
    ApplyFontSetting(*this, session.settings);
    const AboutText about = About();

    picture_ = new QLabel(this);
    picture_->setObjectName(u"Image1"_s);
    // The icon is drawn at 64 by 64 pixels.
    picture_->setPixmap(ProgramIcon().pixmap(64, 64));
    picture_->setCursor(Qt::PointingHandCursor);
    picture_->installEventFilter(this);

    auto* program = new QLabel(about.program, this);
    QFont larger = program->font();
    // 1.4 times the label's size and bold: a 10-point font becomes 14 points.
    larger.setPointSizeF(larger.pointSizeF() * 1.4);
    larger.setBold(true);
    program->setFont(larger);
    auto* version = new QLabel(about.version, this);
    version->setObjectName(u"Version"_s);

    auto* site = new QLabel(this);
    site->setObjectName(u"Company"_s);
    // The site is escaped once and fills both the link target and its shown text through the two
    // %1.
    site->setText(u"服务商网站：<a href=\"%1\">%1</a>"_s.arg(session.providerSite.toHtmlEscaped()));
    site->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The link text that linkActivated passes is not used: openSite always opens the session's
    // site.
    connect(site, &QLabel::linkActivated, this, &AboutDialog::openSite);

    auto* notice = new QLabel(about.licence + u"\n\n"_s + about.notices.join(u"\n"_s), this);
    notice->setObjectName(u"Notice"_s);
    notice->setWordWrap(true);
    notice->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* close = new QPushButton(u"关闭"_s, this);
    close->setObjectName(u"Com"_s);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);

    auto* layout = new QGridLayout(this);
    layout->setHorizontalSpacing(16);
    layout->addWidget(picture_, 0, 0, 3, 1, Qt::AlignTop);
    layout->addWidget(program, 0, 1);
    layout->addWidget(version, 1, 1);
    layout->addWidget(site, 2, 1);
    layout->addWidget(notice, 3, 0, 1, 2);
    layout->addLayout(buttons, 4, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    // Wide enough for the notices to wrap in a few lines at any font size.
    setMinimumWidth(std::max(480, fontMetrics().horizontalAdvance(u'字') * 32));
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Acts on the release, not the press, and still hands the event on, so the label keeps its own
    // handling.
    if (watched == picture_ && event->type() == QEvent::MouseButtonRelease)
        openSite();
    return QDialog::eventFilter(watched, event);
}

void AboutDialog::openSite()
{
    session_.prompter.openWithDesktop(session_.providerSite);
}

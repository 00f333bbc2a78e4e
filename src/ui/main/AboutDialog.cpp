#include "ui/main/AboutDialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Language.h"
#include "shell/qt/MessageBoxPrompter.h"
#include "ui/main/Help.h"

namespace t44::ui {
namespace {

// Gets the text of `key` in language `index` from the text section.
QString text(const char *key, int index) {
    return QString::fromStdString(base::LangText(base::kTextSection, key, index));
}

}  // namespace

AboutDialog::AboutDialog(const std::string &link, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ABOUT"));
    shell::qt::StyleDialog(*this);  // dark like the program's message boxes
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(10);
    description_ = new QLabel(this);
    description_->setObjectName(QStringLiteral("ID_1206"));
    QFont strong = description_->font();
    strong.setBold(true);
    description_->setFont(strong);
    version_ = new QLabel(QStringLiteral("halvex-t44 " T44_VERSION), this);
    version_->setObjectName(QStringLiteral("VERSION"));
    copyright_ = new QLabel(this);
    copyright_->setObjectName(QStringLiteral("ID_1205"));
    // The address is HTML-escaped because it goes into rich text, both as the href and as the
    // visible text.
    const QString address = QString::fromStdString(link).toHtmlEscaped();
    link_ = new QLabel(
        QStringLiteral("<a style=\"color: #2EE6C8\" href=\"%1\">%1</a>").arg(address), this);
    link_->setObjectName(QStringLiteral("ID_1124"));
    link_->setTextFormat(Qt::RichText);
    // A click opens the link with the desktop's URL handler.
    link_->setOpenExternalLinks(true);
    link_->setTextInteractionFlags(Qt::TextBrowserInteraction);
    ok_ = new QPushButton(this);
    ok_->setObjectName(QStringLiteral("ID_1"));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QWidget::hide);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    layout->addWidget(description_);
    layout->addWidget(version_);
    layout->addWidget(copyright_);
    layout->addWidget(link_);
    layout->addLayout(buttons);
    setMinimumWidth(380);
}

void AboutDialog::applyLanguage(int index) {
    setWindowTitle(text("LANG_ABOUT_TITLE", index));
    description_->setText(text("GUANYU_JIESHAO", index));
    copyright_->setText(text("GUANYU_BANQUAN", index));
    ok_->setText(text("LANG_ABOUT_OK", index));
    // Texts differ in length between languages, so the box resizes to fit them.
    adjustSize();
}

void AboutDialog::keyPressEvent(QKeyEvent *event) {
    // F1 is handled here and not passed on to QDialog.
    if (event->key() == Qt::Key_F1) {
        OpenHelpPage();
        return;
    }
    // Esc hides the box as OK does (QDialog would also hide it, through reject).
    QDialog::keyPressEvent(event);
}

void AboutDialog::closeEvent(QCloseEvent *event) {
    // The close is ignored and the window hidden, so the object stays alive for the next showing.
    event->ignore();
    hide();
}

}  // namespace t44::ui

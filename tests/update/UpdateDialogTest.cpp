// SPDX-License-Identifier: GPL-2.0-or-later
// The update dialog's Next / Update / Ok walk against a real server.
#include <curl/curl.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "tests/update/UpdateTestTools.h"
#include "update/UpdateDialog.h"

namespace brivane::update {

class UpdateDialogTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<UpdateDialog> makeDialog(test::TempFolder& folder) {
    HttpOptions http;
    http.stallSeconds = 30;
    auto dialog = std::make_unique<UpdateDialog>("Brivane", "2.1",
                                                 *checkUpdateUrl(m_server->url("/update.ini")),
                                                 folder.path().string(), http);
    dialog->show();
    return dialog;
  }
  template <typename T>
  static T* child(QWidget* dialog, const char* name) {
    T* w = dialog->findChild<T*>(QString::fromLatin1(name));
    if (!w) qFatal("no %s", name);
    return w;
  }
  // Answers the next message box the dialog shows, remembering its text.
  void answerMessageBoxes() {
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        m_boxTexts << box->text();
        box->accept();
      }
    });
    timer->start(20);
  }

  std::unique_ptr<test::AnswerServer> m_server;
  QStringList m_boxTexts;

 private slots:
  void initTestCase() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    m_server = std::make_unique<test::AnswerServer>();
    answerMessageBoxes();
  }
  void cleanupTestCase() { m_server.reset(); }
  void init() { m_boxTexts.clear(); }

  void nextUpdateOkInstallsTheNewVersion() {
    m_server->setAnswers({{"/update.ini", {200, "[Brivane]\nVERSION=2.2\nFILE0=/files/app\n"}},
                          {"/files/app", {200, std::string(100000, 'n')}}});
    test::TempFolder folder;
    auto dialog = makeDialog(folder);
    auto* list = child<QListWidget>(dialog.get(), "list1011");
    auto* status = child<QLabel>(dialog.get(), "status1012");
    auto* button1 = child<QPushButton>(dialog.get(), "button1");
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Brivane Online Update"));
    QCOMPARE(list->item(0)->text(), QStringLiteral("Brivane 2.1"));
    QCOMPARE(status->text(), QStringLiteral("Click next button to view the valid update."));
    QCOMPARE(button1->text(), QStringLiteral("&Next"));
    QVERIFY(button1->isDefault());

    QTest::mouseClick(button1, Qt::LeftButton);
    QTRY_COMPARE(button1->text(), QStringLiteral("&Update"));
    QTRY_VERIFY(button1->isEnabled());
    QCOMPARE(status->text(), QStringLiteral("Found the lastest version: Brivane 2.2"));

    QTest::mouseClick(button1, Qt::LeftButton);
    QTRY_COMPARE(button1->text(), QStringLiteral("&Ok"));
    QTRY_COMPARE(status->text(), QStringLiteral("Updating is finished! \n"));
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("Brivane 2.2"));
    QCOMPARE(child<QProgressBar>(dialog.get(), "progress1002")->value(), 100);
    QCOMPARE(test::readFile(folder.path() / "app"), std::string(100000, 'n'));
    QVERIFY(m_boxTexts.isEmpty());

    QTRY_VERIFY(button1->isEnabled());
    QTest::mouseClick(button1, Qt::LeftButton);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(!dialog->isVisible());
  }

  void theLatestVersionDisablesNextAndSaysSo() {
    m_server->setAnswers({{"/update.ini", {200, "[Brivane]\nVERSION=2.10\n"}}});
    test::TempFolder folder;
    auto dialog = makeDialog(folder);
    auto* button1 = child<QPushButton>(dialog.get(), "button1");
    QTest::mouseClick(button1, Qt::LeftButton);
    QTRY_COMPARE(m_boxTexts, QStringList{QStringLiteral("Your product is the last version. \n")});
    QVERIFY(!button1->isEnabled());
  }

  void aFailedUpdateEndsAtOk() {
    m_server->setAnswers(
        {{"/update.ini", {200, "[Brivane]\nVERSION=3\nFILE0=/files/app\nFILE1=/files/gone\n"}},
         {"/files/app", {200, "new app"}}});
    test::TempFolder folder;
    auto dialog = makeDialog(folder);
    auto* button1 = child<QPushButton>(dialog.get(), "button1");
    auto* status = child<QLabel>(dialog.get(), "status1012");
    QTest::mouseClick(button1, Qt::LeftButton);
    QTRY_COMPARE(button1->text(), QStringLiteral("&Update"));
    QTRY_VERIFY(button1->isEnabled());
    QTest::mouseClick(button1, Qt::LeftButton);
    QTRY_COMPARE(button1->text(), QStringLiteral("&Ok"));
    QCOMPARE(status->text(), QStringLiteral("/files/gone is not exist. "));
    // Nothing claims the new version is installed.
    QCOMPARE(child<QListWidget>(dialog.get(), "list1011")->item(0)->text(),
             QStringLiteral("Brivane 2.1"));
  }

  void cancelStopsAServerThatNeverAnswers() {
    m_server->setAnswers({{"/update.ini", {200, "", -1, true}}});
    test::TempFolder folder;
    auto dialog = makeDialog(folder);
    QTest::mouseClick(child<QPushButton>(dialog.get(), "button1"), Qt::LeftButton);
    QTRY_COMPARE(child<QLabel>(dialog.get(), "status1012")->text(),
                 QStringLiteral("Linking update server..."));
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(child<QPushButton>(dialog.get(), "button2"), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QVERIFY2(clock.elapsed() < 5000, "cancel waited for the stalled server");
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
  }
};

}  // namespace brivane::update

QTEST_MAIN(brivane::update::UpdateDialogTest)
#include "UpdateDialogTest.moc"

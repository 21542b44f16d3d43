// What only the Qt window has: its font substitutes, the log's Qt settings and Qt's own file
// dialog. The scenarios both windows share run through the same driver (form_main_qt_driver.h).

#include "form_main_qt_driver.h"

#include "fixtures.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <gtest/gtest.h>

namespace {

class FormMainQt : public ::testing::Test {
protected:
    void SetUp() override { FDriver.Create(); }
    void TearDown() override
    {
        EXPECT_TRUE(FDriver.Modals().Unexpected.isEmpty()) << FDriver.Modals().Unexpected.join(", ").toStdString();
        EXPECT_TRUE(FDriver.AllAnswered());
    }

    TQtFormMainDriver FDriver;
};

TEST_F(FormMainQt, FontFallsBackToAJapaneseFontThatIsInstalled)
{
    FDriver.Show();
    const QFont font = FDriver.Form().font();
    EXPECT_TRUE(font.families().contains("IPAPGothic"));
    EXPECT_TRUE(QStringList({"MS UI Gothic", "IPAPGothic", "IPAGothic", "Noto Sans CJK JP"})
                    .contains(QFontInfo(font).family()))
        << QFontInfo(font).family().toStdString();
}

TEST_F(FormMainQt, LogViewSettings)
{
    auto* memo = FDriver.Find<QPlainTextEdit>("Memo1");
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(memo->textInteractionFlags() & Qt::TextSelectableByKeyboard);
}

// What a shown file dialog lists in folder once it has read it.
QStringList Listed(QFileDialog* dialog, const QString& folder)
{
    auto* model = dialog->findChild<QFileSystemModel*>();
    if (!model)
        return {"no file system model"};
    dialog->setDirectory(folder);
    const QModelIndex index = model->index(folder);
    QStringList names;
    if (!QTest::qWaitFor([&] { return model->rowCount(index) > 0; }, 5000))
        return {"the folder was not read"};
    for (int row = 0; row < model->rowCount(index); ++row)
        names << model->index(row, 0, index).data().toString();
    names.sort();
    return names;
}

TEST_F(FormMainQt, OpenDialogsListFontsInAnyLetterCase)
{
    TTempFolder fonts;
    for (const char* name : {"a.fnt", "B.FNT", "c.Fnt", "d.txt", "e.fnt.bak"})
        WriteFile(fonts.Path(name), {});
    FDriver.Show();
    for (const char* button : {"ButtonOpenNormal", "ButtonOpenKanji"}) {
        QStringList listed;
        QFileDialog* shown = nullptr;
        FDriver.Modals().Then([&](QWidget* modal) {
            shown = qobject_cast<QFileDialog*>(modal);
            listed = Listed(shown, QString::fromStdString(fonts.Folder()));
            shown->reject();
            return true;
        });
        FDriver.Click(button);
        ASSERT_TRUE(shown) << button;
        EXPECT_EQ(shown->parent(), &FDriver.Form());
        EXPECT_EQ(shown->nameFilters(), QStringList{"Quellgard fnt files (*.fnt)"});
        EXPECT_EQ(shown->fileMode(), QFileDialog::AnyFile);
        EXPECT_EQ(shown->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(listed, QStringList({"B.FNT", "a.fnt", "c.Fnt"}));
    }
}

// Building Qt's file dialog costs about as much as the rest of the window's start: none exists
// before its button is first pressed, and the one made then serves every later open.
TEST_F(FormMainQt, MakesEachOpenDialogWhenFirstOpened)
{
    FDriver.Show();
    EXPECT_TRUE(FDriver.Form().findChildren<QFileDialog*>().isEmpty());
    std::vector<QFileDialog*> shown;
    for (const char* button : {"ButtonOpenNormal", "ButtonOpenKanji", "ButtonOpenNormal"}) {
        FDriver.Modals().Then([&](QWidget* modal) {
            shown.push_back(qobject_cast<QFileDialog*>(modal));
            modal->close();
            return true;
        });
        FDriver.Click(button);
    }
    ASSERT_TRUE(FDriver.AllAnswered());
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0]->objectName(), "OpenDialogFileFntNormal");
    EXPECT_EQ(shown[1]->objectName(), "OpenDialogFileFntKanji");
    EXPECT_EQ(shown[2], shown[0]);
    EXPECT_EQ(FDriver.Form().findChildren<QFileDialog*>().size(), 2);
}

} // namespace

// The window is headless unless a display is asked for; Qt's own dialogs, so that the tests can
// type into them.
int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}

/*
 * Tests the form warning dialog: the sentence, the destination host and the more-info visibility
 * depend on whether a match record is given, and closing applies the ticked boxes to the settings.
 */
#include "tests/settings/SettingsFixture.h"

#include "preferences/FormWarningDialog.h"

class FormWarningDialogTest : public SettingsTest { };

TEST_F(FormWarningDialogTest, SentencesAndBoxes)
{
    // With no match record the dialog reports a missing policy, and the destination names only the
    // host, with no port, path or query.
    FormWarningDialog missing(GURL("http://forms.example:8080/signup?x=1"), nullptr);
    EXPECT_STREQ(missing.sentence(), "No privacy policy can be found for this form.");
    EXPECT_EQ(missing.destination(), GString("This form is sent to forms.example."));
    EXPECT_FALSE(missing.moreInfoVisible());
    EXPECT_EQ(missing.close(FormWarningDialog::Cancel), FormWarningDialog::Cancel);
    // The per-site and any-site boxes are unticked here, so closing causes no settings save.
    EXPECT_EQ(store.saves, 0) << "an unticked box writes nothing";

    // A record with one mismatch selects the mismatch sentence and shows the more-info part.
    P3PMatchRecord record;
    record.mismatches.append("reason");
    FormWarningDialog mismatch(GURL("https://www.shop.example/order"), &record);
    EXPECT_EQ(mismatch.destination(), GString("This form is sent to www.shop.example."));
    EXPECT_STREQ(mismatch.sentence(), "The privacy policy of this form does not match your preferences.");
    EXPECT_TRUE(mismatch.moreInfoVisible());
    mismatch.thisSiteChecked = true;
    mismatch.anySiteChecked = true;
    // Closing with Cancel still applies both ticked boxes: thisSite reports true, and the any-site
    // box turns on the no-form-warnings setting and stores dontwarn_forms as 1.
    EXPECT_EQ(mismatch.close(FormWarningDialog::Cancel), FormWarningDialog::Cancel);
    EXPECT_TRUE(mismatch.thisSite());
    EXPECT_TRUE(Settings::the().getNoFormWarnings()) << "No still applies the any-site box";
    EXPECT_EQ(store.values["dontwarn_forms"], 1);
}

#include "app/Forms.h"

#include "app/Settings.h"
#include "app/TfmMain.h"
#include "app/TfmViewSetup.h"

void CreateForms(const AppSettings &settings)
{
    fmMain = new TfmMain;
    fmMain->setServerAccount(settings.server);
    // The other windows follow in their fixed order; those not yet built are absent.
    fmViewSetup = new TfmViewSetup(fmMain);
}

void DestroyForms()
{
    delete fmMain; // owns the other windows
    fmMain = nullptr;
    fmViewSetup = nullptr;
}

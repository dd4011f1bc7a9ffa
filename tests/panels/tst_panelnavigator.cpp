#include "tests/support/TestMain.h"
class T : public QObject
{
    Q_OBJECT
};
MORVATELLE_TEST_MAIN(T)
#include "tst_panelnavigator.moc"

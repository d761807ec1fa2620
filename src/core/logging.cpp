#include "core/logging.h"

#include <QLoggingCategory>
#include <QtGlobal>

namespace {
void discard(QtMsgType, const QMessageLogContext&, const QString&) {}
}

void initRootLogger()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    qInstallMessageHandler(discard);
}

#include "pipeline/CarriedData.h"

#include <QtGlobal>
#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initDataResource()
{
    Q_INIT_RESOURCE(data);
}

namespace tg::pipeline {

void registerCarriedData()
{
    static std::once_flag once;
    std::call_once(once, initDataResource);
}

} // namespace tg::pipeline

/*
 * Tests whether a ";"-separated list holds a staff ID by comparing each element's LeadingNumber.
 */
#include "base/IdList.h"

#include "base/Settings.h"

bool IdListContains(const QString& list, int staffId)
{
    for (const QString& element : list.split(u';', Qt::SkipEmptyParts))
        if (LeadingNumber(element) == staffId)
            return true;
    return false;
}

/*
 * Creates the HttpFixture on a private QThread through an anchor object moved there, and destroys
 * both on that thread, blocking the caller each time.
 */
#include "ServerThread.h"

ServerThread::ServerThread() : anchor_(new QObject)
{
    anchor_->moveToThread(&thread_);
    thread_.start();
    QMetaObject::invokeMethod(anchor_, [this] { server_ = new HttpFixture(true); }, Qt::BlockingQueuedConnection);
}

ServerThread::~ServerThread()
{
    QMetaObject::invokeMethod(anchor_, [this] { delete server_; delete anchor_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

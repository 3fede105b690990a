#pragma once
// The update manager's channel log: one thread-safe logger per area of work,
// all writing to one rotating file under <profile>/updatemanager/logs.
//
//     UM_LOG(download, info) << "Download started: " << url;
#include <boost/filesystem/path.hpp>
#include <boost/log/sources/global_logger_storage.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/sources/severity_channel_logger.hpp>
#include <boost/log/trivial.hpp>
#include <string>

#include "common/PathText.h"

namespace Telvora {
namespace UpdateManager {

using ChannelLogger = boost::log::sources::severity_channel_logger_mt<boost::log::trivial::severity_level, std::string>;

// Channel tags; each has one process-wide logger created on first use.
struct internet;
struct resources;
struct local;
struct app;
struct download;
struct install;

template <class Channel>
ChannelLogger& ChannelLog();

template <> ChannelLogger& ChannelLog<internet>();
template <> ChannelLogger& ChannelLog<resources>();
template <> ChannelLogger& ChannelLog<local>();
template <> ChannelLogger& ChannelLog<app>();
template <> ChannelLogger& ChannelLog<download>();
template <> ChannelLogger& ChannelLog<install>();

// <profile>/updatemanager/logs, or an empty path when the profile folder is unknown.
boost::filesystem::path GetLogFolder();

// Adds the rotating file sink (once per process) and writes the start banner.
// Called by the update manager's constructor.
void InitUpdateManagerLog();

} // namespace UpdateManager
} // namespace Telvora

#define UM_LOG(channel, severity)                                                                      \
    BOOST_LOG_SEV(::Telvora::UpdateManager::ChannelLog<::Telvora::UpdateManager::channel>(),           \
                  ::boost::log::trivial::severity)

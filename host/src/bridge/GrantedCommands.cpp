#include "bridge/GrantedCommands.hpp"

namespace orvane {

const QStringList& grantedCommands() {
    static const QStringList kGranted{
        // file system
        QStringLiteral("fs_exists"),
        QStringLiteral("fs_read_text_file"),
        QStringLiteral("fs_read_file"),
        QStringLiteral("fs_stream_file"),
        QStringLiteral("fs_stream_end"),
        QStringLiteral("fs_write_text_file"),
        QStringLiteral("fs_write_file_download"),
        QStringLiteral("fs_write_file_download_append"),
        QStringLiteral("fs_write_file_download_finish"),
        QStringLiteral("fs_write_file_download_cancel"),
        QStringLiteral("fs_mkdir"),
        QStringLiteral("fs_read_dir"),
        QStringLiteral("fs_stat"),
        QStringLiteral("fs_remove"),
        QStringLiteral("fs_rename"),
        // the library's recordings list in one call
        QStringLiteral("library_list_recordings"),
        // the search over the library's transcripts
        QStringLiteral("search_sync"),
        QStringLiteral("search_query"),
        QStringLiteral("search_snippets"),
        // paths
        QStringLiteral("path_folders"),
        // clipboard: writing text only
        QStringLiteral("clipboard_write_text"),
        // downloads: new files of the user's download folder, never replacing one
        QStringLiteral("downloads_save_text"),
        QStringLiteral("downloads_save_file_download"),
        // dialog: choosing files or folders only
        QStringLiteral("dialog_open"),
        // child processes: named programs, run to the end; links with the default handler
        QStringLiteral("shell_run"),
        QStringLiteral("shell_open_url"),
        // protected credential store
        QStringLiteral("secrets_get"),
        QStringLiteral("secrets_set"),
        QStringLiteral("secrets_delete"),
        // updater
        QStringLiteral("updater_check"),
        QStringLiteral("updater_download_and_install"),
        // process
        QStringLiteral("process_exit"),
        QStringLiteral("process_relaunch"),
        // native recording through the capture helper
        QStringLiteral("start_native_recording"),
        QStringLiteral("stop_native_recording"),
        // audio devices
        QStringLiteral("is_microphone_in_use"),
        QStringLiteral("get_input_device_name"),
        QStringLiteral("get_all_input_devices"),
        // tray
        QStringLiteral("update_tray_icon"),
    };
    return kGranted;
}

}  // namespace orvane

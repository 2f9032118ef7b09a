// The services that the host grants the page, as the user interface sees them. The host-backed
// modules implement them over the command bridge; the Node implementation in the test support
// (test-support/nodePlatform) implements them over node:fs and child_process so that the library
// runs in tests against real folders.
// Every call is asynchronous and rejects with an Error whose message is the service's text.

/** A well-known folder that a relative path may be resolved against. */
export type BaseDirectory = "appConfig" | "appData" | "home";

export interface BaseDirOptions {
  /** When given, a relative path is taken relative to this folder. */
  baseDir?: BaseDirectory;
}

export interface RecursiveOptions extends BaseDirOptions {
  recursive?: boolean;
}

export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

/** Status of a path; symbolic links are followed. */
export interface FileInfo {
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
  size: number;
  /** Milliseconds since 1970, or null where the file system keeps no such time. */
  mtime: number | null;
  birthtime: number | null;
}

export interface FileSystemService {
  /** True when the path exists; a symbolic link whose target is gone counts as absent. */
  exists(path: string, options?: BaseDirOptions): Promise<boolean>;
  readTextFile(path: string, options?: BaseDirOptions): Promise<string>;
  readFile(path: string, options?: BaseDirOptions): Promise<Uint8Array<ArrayBuffer>>;
  /** Creates the file or replaces its content. */
  writeTextFile(path: string, text: string, options?: BaseDirOptions): Promise<void>;
  writeFile(path: string, data: Uint8Array, options?: BaseDirOptions): Promise<void>;
  /** With `recursive`, missing parents are created and an existing folder is no error. */
  mkdir(path: string, options?: RecursiveOptions): Promise<void>;
  /** Entries in directory order, "." and ".." left out. */
  readDir(path: string, options?: BaseDirOptions): Promise<DirEntry[]>;
  stat(path: string, options?: BaseDirOptions): Promise<FileInfo>;
  /** Removes a file, a symbolic link (never its target) or, with `recursive`, a folder. */
  remove(path: string, options?: RecursiveOptions): Promise<void>;
  /** Both paths are resolved against the same base folder. */
  rename(oldPath: string, newPath: string, options?: BaseDirOptions): Promise<void>;
}

export interface PathService {
  homeDir(): Promise<string>;
  appConfigDir(): Promise<string>;
  appDataDir(): Promise<string>;
  join(...parts: string[]): Promise<string>;
  dirname(path: string): Promise<string>;
  basename(path: string): Promise<string>;
}

export interface OpenDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  title?: string;
}

/** What the folder dialog hands back: a path, a record holding it, or null when cancelled. */
export type DialogSelection = string | { path: string } | null;

export interface DialogService {
  open(options: OpenDialogOptions): Promise<DialogSelection>;
}

/** The programs that the page may run, by name. */
export type NamedProgram = "ln" | "open";

export interface ProgramOutput {
  code: number | null;
  signal: number | null;
  stdout: string;
  stderr: string;
}

export interface ShellService {
  /** Runs a named program and resolves once it has ended, whatever its exit code. */
  run(program: NamedProgram, args: string[]): Promise<ProgramOutput>;
  /** Opens a mailto:, tel:, http:// or https:// link with the system's default handler. */
  openUrl(url: string): Promise<void>;
}

/** A file of a recording folder, as the listing service reads it. */
export interface ListedFile {
  name: string;
  stat: FileInfo;
}

/** A recording folder with its files and meta.json text, or the error that reading it gave. */
export type ListedFolder =
  | { name: string; stat: FileInfo; files: ListedFile[]; meta: string | null }
  | { name: string; error: string };

/** A label folder with the names of its links. */
export interface ListedLabel {
  name: string;
  links: string[];
}

/** The data folder's recordings and label links; `labelsError` when the labels were unreadable. */
export interface RecordingsListing {
  folders: ListedFolder[];
  labels?: ListedLabel[];
  labelsError?: string;
}

/** Reads what the recordings list needs in one call (the desktop host offers it). */
export interface LibraryListingService {
  listRecordings(dataRoot: string): Promise<RecordingsListing>;
}

/**
 * Addresses that media elements play a file from while it stays on disk: the host serves byte
 * ranges of the file, so playback starts at once and seeks without reading the whole file.
 */
export interface FileStreamService {
  /** An address of the file, served until `end`. */
  start(path: string): Promise<string>;
  end(address: string): Promise<void>;
}

/** The services that the recording library works over. */
export interface LibraryPlatform {
  fs: FileSystemService;
  path: PathService;
  dialog: DialogService;
  shell: ShellService;
  /** Without it the library reads the list through `fs`, folder by folder. */
  listing?: LibraryListingService;
  /** Without it audio is played from a data URL of the whole file. */
  streams?: FileStreamService;
}

export type InstallationKind = "user" | "system" | "none";

/** A newer version offered by the update server. */
export interface AvailableUpdate {
  currentVersion: string;
  version: string;
  /** Publication time as the server gives it, or null. */
  date: string | null;
  /** Release notes, or null. */
  body: string | null;
  /**
   * Who updates the running installation: "user" — this updater, in place; "system" — the
   * system's package manager; "none" — nobody (a development build, a copy among other files).
   */
  installation: InstallationKind;
  /** Downloads, verifies and installs this update, reporting progress; then call relaunch. */
  downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void>;
}

/** Progress of a download: one Started, one Progress per received block, one Finished. */
export type DownloadEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export interface UpdaterService {
  /** The newer version on the update server, or null when the running one is current. */
  check(): Promise<AvailableUpdate | null>;
  downloadAndInstall(
    update: AvailableUpdate,
    onEvent?: (event: DownloadEvent) => void,
  ): Promise<void>;
}

export interface ProcessService {
  /** Starts the application anew and ends this process; does not return. */
  relaunch(): Promise<void>;
  exit(code?: number): Promise<void>;
}

/** The operating system's protected credential store; calls reject when none is reachable. */
export interface SecretsService {
  /** The secret's value, or null when none is stored under the name. */
  get(name: string): Promise<string | null>;
  set(name: string, value: string): Promise<void>;
  delete(name: string): Promise<void>;
}

/** One input device as the host lists it. */
export interface InputDeviceInfo {
  id: number;
  name: string;
  /** Some program records from or plays to the device. */
  is_running: boolean;
  /** Input channels, at least 1. */
  channel_count: number;
}

/** One event of the capture helper, as the host relays it. */
export type NativeRecordingEvent =
  | { type: "started" }
  | { type: "level"; mic: number; system: number; t: number }
  | { type: "done"; path: string; t: number }
  | { type: "error"; message: string };

/** Stops a listener. */
export type Unlisten = () => void;

/** Native recording through the capture helper, the audio device queries and the tray. */
export interface RecorderService {
  /** Starts the helper recording into `folder` (an absolute path, already made). */
  startNativeRecording(folder: string): Promise<void>;
  /** Asks the running helper to finish; its `done` or `error` event follows. */
  stopNativeRecording(): Promise<void>;
  /** Whether some program uses the default input device. */
  isMicrophoneInUse(): Promise<boolean>;
  getInputDeviceName(): Promise<string>;
  getAllInputDevices(): Promise<InputDeviceInfo[]>;
  /** Shows the tray's recording or idle look. */
  updateTrayIcon(isRecording: boolean): Promise<void>;
  onRecordingEvent(handler: (event: NativeRecordingEvent) => void): Unlisten;
  /** The tray's recording item was picked. */
  onTrayToggleRecording(handler: () => void): Unlisten;
}

/** The desktop host: its command bridge and the services it grants the page. */
export interface HostServices extends LibraryPlatform {
  /** Calls a host command by name; rejects with the host's error text. */
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Unlisten;
  /** Resolves once the bridge to the host is connected; rejects when it cannot be. */
  ready(): Promise<void>;
  updater: UpdaterService;
  process: ProcessService;
  secrets: SecretsService;
  recorder: RecorderService;
  /** The service addresses that the host hands the page, if any. */
  serviceAddresses: Record<string, string> | undefined;
  /** The running application's version, as the host reports it. */
  version: string | undefined;
}

/** The clipboard: the host writes it in the desktop window, the page's own one in a browser. */
export interface ClipboardService {
  writeText(text: string): Promise<void>;
}

/** The user's downloads. */
export interface DownloadsService {
  /** Saves the data under `fileName`; answers the saved file's path where it is known. */
  save(fileName: string, data: Blob): Promise<string | null>;
}

/** What the page runs on: the desktop host, or a plain browser without one. */
export type Platform = (
  { mode: "desktop"; host: HostServices } | { mode: "browser"; host: null }
) & {
  clipboard: ClipboardService;
  downloads: DownloadsService;
};

export type PlatformMode = Platform["mode"];

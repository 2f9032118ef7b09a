export interface FolderEntry {
  id: string;
  name: string;
  path: string;
  /** Milliseconds since 1970: birth time, or modification time where there is none. */
  createdTime?: number;
}

export interface FileEntry {
  id: string;
  name: string;
  path: string;
  mimeType: string;
  size: number;
  createdTime: number;
}

/** The part of a `FileEntry` that the writing operations return. */
export interface FileRef {
  id: string;
  name: string;
  path?: string;
}

export interface LabelAssignment {
  labelName: string;
  labelFolderId: string;
  shortcutId: string;
}

export type LabelAssignments = Map<string, LabelAssignment[]>;

export interface RecordingEntry {
  id: string;
  timestamp: string;
  createdTime: number;
  audio?: FileEntry;
  transcription?: FileEntry | null;
  audioDuration: number | null;
  /** Set by the window after trimming, for the rest of the run. */
  duration?: number;
}

/** Content of meta.json; other fields found in the file are kept. */
export interface RecordingMeta {
  duration?: number;
  [field: string]: unknown;
}

export type Logger = Pick<Console, "log" | "warn" | "error">;

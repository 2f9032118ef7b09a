// Every text of the window that depends on the operating system, in one table: the file
// manager's name, the download offered to a browser, the data-folder advice, the call-recording
// instructions and the microphone advice. Components take their system's row; nothing else in
// the window asks which system it runs on.
import type { OperatingSystem } from "../platform";
import type { LinuxPackageKind } from "./desktopDownloads";
import { BLACKHOLE_SITE_URL, GOOGLE_DRIVE_DOWNLOAD_URL } from "./links";
import { useServices } from "./services";

/** A run of text: plain, in code style, or a link opened in a new window. */
export type RichPart = string | { code: string } | { link: string; href: string };
export type RichText = readonly RichPart[];

export interface InstructionSection {
  title: string;
  intro?: RichText;
  steps: readonly RichText[];
}

export interface SystemTexts {
  /** Tooltip and accessible name of a recording's folder button. */
  revealFolder: string;
  /**
   * The header's download button in a plain browser: the installer itself, or a menu of the
   * packages that the update manifest names, captioned here.
   */
  download: {
    caption: string;
    suffix: string;
    tooltip: string;
    packages: Readonly<Record<LinuxPackageKind, string>> | null;
  };
  /** The hint box of the data-folder dialog: its numbered lines and the closing small print. */
  dataFolderHint: { steps: readonly RichText[]; smallPrint: string };
  instructions: {
    sections: readonly InstructionSection[];
    /** The way of the sound; the leading blanks line the branches up. */
    soundDiagram: readonly string[];
    headset: { title: string; text: string };
  };
  /** The toast when a Bluetooth headset's microphone is taken by a call. */
  microphoneConflict: string;
  /** What an installation that cannot update itself is told, by who updates it. */
  updateElsewhere: { system: string; none: string };
  /**
   * The capture helper's failures that the user can mend, by how the helper's own text begins,
   * told in Russian with what to do; other failures are shown as the helper words them.
   */
  helperFailures: readonly { begins: string; text: string }[];
}

const MACOS: SystemTexts = {
  revealFolder: "Открыть в Finder",
  download: {
    caption: "Скачать для Mac",
    suffix: "(M-серия)",
    tooltip: "Только для Mac с Apple Silicon (M1/M2/M3/M4), macOS 15+",
    packages: null,
  },
  dataFolderHint: {
    steps: [
      [
        "1. Установи официальный ",
        { link: "Google Drive для Mac", href: GOOGLE_DRIVE_DOWNLOAD_URL },
        " и войди под своим аккаунтом.",
      ],
      [
        "2. В настройках Google Drive включи синхронизацию своей папки с записями (та же папка, что используется в веб-версии).",
      ],
      [
        "3. Здесь выбери эту локально синхронизированную папку, обычно: ",
        { code: "~/Library/CloudStorage/GoogleDrive-<email>/My Drive/Velquist/" },
        " или внутри общего диска Kelmor.",
      ],
    ],
    smallPrint:
      "Без Google Drive Sync можно выбрать любую локальную папку — записи будут только на этом компьютере, без синхронизации с вебом и коллегами.",
  },
  instructions: {
    sections: [
      {
        title: "1. Установите BlackHole",
        intro: [
          "BlackHole — виртуальный аудиодрайвер, который позволяет перенаправлять системный звук в приложения для записи.",
        ],
        steps: [
          [
            "Скачайте ",
            { code: "BlackHole 2ch" },
            " с сайта ",
            { link: "existential.audio", href: BLACKHOLE_SITE_URL },
          ],
          ["Установите пакет и перезагрузите компьютер"],
        ],
      },
      {
        title: "2. Создайте агрегатное устройство (вход)",
        intro: [
          "Откройте ",
          { code: "Audio MIDI Setup" },
          " (Настройка Audio-MIDI) через Spotlight.",
        ],
        steps: [
          ["Нажмите ", { code: "+" }, " внизу слева → «Создать агрегатное устройство»"],
          [
            "Отметьте галочками: ",
            { code: "BlackHole 2ch" },
            " и ",
            { code: "MacBook Pro Microphone" },
            " (или ваш микрофон)",
          ],
          ["Переименуйте в ", { code: "MacMic+BlackHole" }, " (или любое удобное имя)"],
        ],
      },
      {
        title: "3. Создайте Multi-Output Device (выход)",
        steps: [
          [
            "В Audio MIDI Setup нажмите ",
            { code: "+" },
            " → «Создать устройство с несколькими выходами»",
          ],
          [
            "Отметьте: ",
            { code: "MacBook Pro Speakers" },
            " (или ваши наушники) и ",
            { code: "BlackHole 2ch" },
          ],
          ["Убедитесь, что ", { code: "BlackHole 2ch" }, " отмечен как «Drift Correction»"],
        ],
      },
      {
        title: "4. Настройка перед созвоном",
        steps: [
          [
            "В ",
            { code: "Системных настройках → Звук → Выход" },
            " выберите ",
            { code: "Multi-Output Device" },
          ],
          ["В приложении записи (Orvane) выберите устройство ", { code: "MacMic+BlackHole" }],
          ["Начните запись и подключитесь к созвону"],
        ],
      },
    ],
    soundDiagram: [
      "Ваш голос → Микрофон ─┐",
      "                       ├→ Агрегат (MacMic+BlackHole) → Запись",
      "Собеседник → Динамик ──┤",
      "     Multi-Output ─────┘",
      "       ├→ Наушники (вы слышите)",
      "       └→ BlackHole → в агрегат → Запись",
    ],
    headset: {
      title: "Bluetooth-наушники",
      text: "Bluetooth-микрофоны (AirPods, Nothing Ear и др.) могут конфликтовать с эксклюзивным доступом Google Meet. В этом случае используйте встроенный микрофон MacBook в агрегатном устройстве, а Bluetooth-наушники — только для прослушивания через Multi-Output.",
    },
  },
  microphoneConflict:
    "Bluetooth наушники заняты Google Meet. Используй MacMic+BlackHole и говори в ноутбук.",
  updateElsewhere: {
    system:
      "Эта установка обновляется менеджером пакетов системы. Скачайте новую версию или обновите пакет.",
    none: "Эта копия Orvane не может обновиться сама. Скачайте новую версию.",
  },
  helperFailures: [],
};

const LINUX: SystemTexts = {
  revealFolder: "Открыть в папке",
  download: {
    caption: "Скачать для Linux",
    suffix: "(.deb, .tar.gz)",
    tooltip:
      "Для Debian 12, Ubuntu 22.04 и новее с PulseAudio или PipeWire: пакет .deb или архив для установки без прав администратора",
    packages: {
      deb: "Пакет .deb — Debian, Ubuntu",
      archive: "Архив .tar.gz — установка в домашнюю папку без root",
    },
  },
  dataFolderHint: {
    steps: [
      [
        "1. Подключи облачный диск команды так, чтобы его папка была обычной папкой в домашнем каталоге: клиентом синхронизации (например, Insync), через ",
        { code: "rclone mount" },
        " или через сетевые учётные записи рабочего стола, если они показывают диск папкой в домашнем каталоге.",
      ],
      [
        "2. Включи синхронизацию своей папки с записями (та же папка, что используется в веб-версии).",
      ],
      [
        "3. Здесь выбери эту локально синхронизированную папку, например: ",
        { code: "~/GoogleDrive/Velquist/" },
        " или папку внутри общего диска Kelmor.",
      ],
    ],
    smallPrint:
      "Без синхронизации можно выбрать любую локальную папку — записи будут только на этом компьютере, без синхронизации с вебом и коллегами.",
  },
  instructions: {
    sections: [
      {
        title: "1. Ничего устанавливать не нужно",
        intro: [
          "Orvane сам записывает обе стороны созвона через звуковой сервер системы — PulseAudio или PipeWire (через ",
          { code: "pipewire-pulse" },
          ").",
        ],
        steps: [
          [
            "Ваш голос — с микрофона, выбранного в карточке «Запись» (или с микрофона по умолчанию)",
          ],
          [
            "Собеседник — всё, что воспроизводит компьютер: монитор выхода по умолчанию (",
            { code: "Monitor of …" },
            ")",
          ],
          ["В записи микрофон — левый канал, звук компьютера — правый"],
        ],
      },
      {
        title: "2. Перед созвоном",
        steps: [
          [
            "В настройках звука выберите выход, через который слушаете собеседника (наушники или динамики), — записывается именно он",
          ],
          ["Проверьте, что звуковой сервер работает: ", { code: "pactl info" }],
          ["Нажмите «Записать» и подключитесь к созвону (или включите «Авто-запись созвонов»)"],
        ],
      },
      {
        title: "3. В браузере",
        intro: [
          "Браузер записывает только выбранный вход. Чтобы записать и собеседника, выберите в карточке «Запись» монитор выхода:",
        ],
        steps: [
          ["Вход ", { code: "Monitor of …" }, " записывает всё, что воспроизводит компьютер"],
          [
            "Если браузер не показывает мониторы, переключите его запись на монитор в ",
            { code: "pavucontrol" },
            " (вкладка «Запись»)",
          ],
        ],
      },
    ],
    soundDiagram: [
      "Ваш голос → Микрофон ────────────────┐",
      "                                     ├→ Orvane → Запись",
      "Собеседник → PulseAudio / PipeWire   │",
      "       ├→ Наушники (вы слышите)      │",
      "       └→ Монитор выхода ────────────┘",
    ],
    headset: {
      title: "Bluetooth-наушники",
      text: "Пока микрофон Bluetooth-гарнитуры занят, она работает в профиле гарнитуры (HSP/HFP): звук в ней узкополосный, и собеседник в записи звучит хуже. Для хорошего качества оставьте наушникам профиль высокого качества (A2DP) в настройках звука, а говорите во встроенный микрофон — выберите его в карточке «Запись».",
    },
  },
  microphoneConflict:
    "Микрофон Bluetooth-гарнитуры занят приложением созвона. Выберите встроенный микрофон, а наушники оставьте для прослушивания в профиле высокого качества (A2DP).",
  updateElsewhere: {
    system:
      "Orvane установлен пакетом и обновляется менеджером пакетов: скачайте новый пакет .deb и установите его (sudo apt install ./пакет.deb) или обновите через менеджер пакетов.",
    none: "Эта копия Orvane не может обновиться сама: скачайте архив и установите его (install.sh) или поставьте пакет .deb.",
  },
  helperFailures: [
    {
      begins: "cannot reach the sound server",
      text: "Нет связи со звуковым сервером (PulseAudio или PipeWire). Проверьте, что он запущен для вашего пользователя: pactl info",
    },
    {
      begins: "no microphone found",
      text: "Микрофон не найден: звуковой сервер не видит ни одного входа, кроме мониторов. Подключите микрофон и проверьте: pactl list short sources",
    },
    {
      begins: "the microphone or the system output is gone",
      text: "Микрофон или выход звука пропал. Подключите его снова или выберите другой и проверьте: pactl list short sources",
    },
    {
      begins: "the sound server, the microphone or the system output went away",
      text: "Звуковой сервер, микрофон или выход звука пропал во время записи и не вернулся. Записанное до этого сохранено.",
    },
  ],
};

export const SYSTEM_TEXTS: Readonly<Record<OperatingSystem, SystemTexts>> = {
  macos: MACOS,
  linux: LINUX,
};

/** The capture helper's failure as the user is told it on this system. */
export function helperFailureText(texts: SystemTexts, message: string): string {
  return (
    texts.helperFailures.find((failure) => message.startsWith(failure.begins))?.text ?? message
  );
}

/** The texts of the system that the window runs on. */
export function useSystemTexts(): SystemTexts {
  return SYSTEM_TEXTS[useServices().platform.system];
}

// Constants fixed when the user interface is built.
declare const __BUILD_TIME__: string;
declare const __BUILD_REVISION__: string;

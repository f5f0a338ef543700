<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>axis_control_tab</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Current axis</source>
        <translation>Текущая ось</translation>
    </message>
    <message>
        <source>Selected axis:</source>
        <translation>Выбранная ось:</translation>
    </message>
    <message>
        <source>Servos:</source>
        <translation>Сервоусилители:</translation>
    </message>
    <message>
        <source>Position [units]:</source>
        <translation>Позиция [ед.]:</translation>
    </message>
    <message>
        <source>Move to [units]:</source>
        <translation>Переместить в [ед.]:</translation>
    </message>
    <message>
        <source>Go Back</source>
        <translation>Перейти назад</translation>
    </message>
    <message>
        <source>Go</source>
        <translation>Перейти</translation>
    </message>
    <message>
        <source>Go Forw</source>
        <translation>Перейти вперёд</translation>
    </message>
    <message>
        <source>Move inc [units]:</source>
        <translation>Шаг перемещения [ед.]:</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Назад</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Стоп</translation>
    </message>
    <message>
        <source>Forw</source>
        <translation>Вперёд</translation>
    </message>
    <message>
        <source>Set Zero</source>
        <translation>Обнулить</translation>
    </message>
    <message>
        <source>Limits</source>
        <translation>Пределы</translation>
    </message>
    <message>
        <source>Min limit [units]:</source>
        <translation>Мин. предел [ед.]:</translation>
    </message>
    <message>
        <source>Max limit [units]:</source>
        <translation>Макс. предел [ед.]:</translation>
    </message>
    <message>
        <source>Set min limit</source>
        <translation>Задать мин. предел</translation>
    </message>
    <message>
        <source>Set max limit</source>
        <translation>Задать макс. предел</translation>
    </message>
    <message>
        <source>All axes</source>
        <translation>Все оси</translation>
    </message>
    <message>
        <source>Stop all</source>
        <translation>Остановить все</translation>
    </message>
</context>
<context>
    <name>AxisControlTab</name>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>From %1 to %2</source>
        <translation>От %1 до %2</translation>
    </message>
    <message>
        <source>The limit was not set: %1</source>
        <translation>Предел не установлен: %1</translation>
    </message>
    <message>
        <source>The limit may not have been set: the link to the motion server closed while it was on its way (%1).</source>
        <translation>Предел, возможно, не установлен: связь с сервером движения закрылась, пока команда была в пути (%1).</translation>
    </message>
    <message>
        <source>%1: "%2" is not a finite number. Nothing was sent.</source>
        <translation>%1: "%2" не является конечным числом. Команда не отправлена.</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Скорость</translation>
    </message>
    <message>
        <source>Move inc</source>
        <translation>Шаг перемещения</translation>
    </message>
    <message>
        <source>Move to</source>
        <translation>Переместить в</translation>
    </message>
    <message>
        <source>%1: the new target is not a finite number. Nothing was sent.</source>
        <translation>%1: новая цель не является конечным числом. Команда не отправлена.</translation>
    </message>
    <message>
        <source>Do you want to move all axes to home?</source>
        <translation>Вы уверены что хотите переместить все оси в исходное положение?</translation>
    </message>
</context>
<context>
    <name>AxisSettingsTab</name>
    <message>
        <source>Apply</source>
        <translation>Применить</translation>
    </message>
    <message>
        <source>Axis API type:</source>
        <translation>Тип API оси:</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Do you want to delete axis</source>
        <translation>Вы уверены что хотите удалить ось</translation>
    </message>
    <message>
        <source>Do you want to overwrite your changes?</source>
        <translation type="vanished">Вы уверены что хотите перезаписать ваши изменения?</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Редактировать</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Linear</source>
        <translation>Линейная</translation>
    </message>
    <message>
        <source>Modern</source>
        <translation>Новый</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Имя:</translation>
    </message>
    <message>
        <source>None</source>
        <translation>нет</translation>
    </message>
    <message>
        <source>Old</source>
        <translation>Старый</translation>
    </message>
    <message>
        <source>Rotary</source>
        <translation>Поворотная</translation>
    </message>
    <message>
        <source>Type:</source>
        <translation>Тип:</translation>
    </message>
    <message>
        <source>unnamed</source>
        <translation>безымянный</translation>
    </message>
</context>
<context>
    <name>ConfigListItem</name>
    <message>
        <source>Name</source>
        <translation>Имя</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Тип</translation>
    </message>
    <message>
        <source>API Type</source>
        <translation>Тип API</translation>
    </message>
    <message>
        <source>Simple</source>
        <translation>Простая</translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation>Сканирующая</translation>
    </message>
    <message>
        <source>Common</source>
        <translation>Тандемная</translation>
    </message>
</context>
<context>
    <name>DeviceControlTab</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Device parameter editor</source>
        <translation>Редактор параметров устройства</translation>
    </message>
    <message>
        <source>Device:</source>
        <translation>Устройство:</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Имя</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Описание</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>Ед. изм.</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>Диапазон</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Значение</translation>
    </message>
    <message>
        <source>Read all</source>
        <translation>Прочитать все</translation>
    </message>
    <message>
        <source>Write all</source>
        <translation>Записать все</translation>
    </message>
    <message>
        <source>Write selected</source>
        <translation>Записать выбранные</translation>
    </message>
    <message>
        <source>Set all to default</source>
        <translation>Все по умолчанию</translation>
    </message>
    <message>
        <source>Export all...</source>
        <translation>Экспорт...</translation>
    </message>
    <message>
        <source>Import all...</source>
        <translation>Импорт...</translation>
    </message>
    <message>
        <source>Load Encoder Wizard</source>
        <translation>Мастер выходного датчика</translation>
    </message>
    <message>
        <source>Not written, the value does not fit the parameter's format: %1</source>
        <translation>Не записано, значение не соответствует формату параметра: %1</translation>
    </message>
    <message>
        <source>Save params file</source>
        <translation>Сохранить файл параметров</translation>
    </message>
    <message>
        <source>Param files (*.txt)</source>
        <translation>Файлы параметров (*.txt)</translation>
    </message>
    <message>
        <source>Open params file</source>
        <translation>Открыть файл параметров</translation>
    </message>
    <message>
        <source>Unable to open file, unknown error.</source>
        <translation>Не удалось открыть файл, неизвестная ошибка.</translation>
    </message>
    <message>
        <source>HEX/DEC</source>
        <translation>HEX/DEC</translation>
    </message>
    <message>
        <source>Read parameters from device </source>
        <translation>Чтение параметров из устройства </translation>
    </message>
    <message>
        <source>Write parameters to device </source>
        <translation>Запись параметров в устройство </translation>
    </message>
    <message>
        <source>Parameter read/write timeout. Check connection of device </source>
        <translation>Истекло время чтения/записи параметра. Проверьте подключение устройства </translation>
    </message>
    <message>
        <source>Parameter read/write stopped: a reply of device "%1" was longer than %2 bytes and was dropped</source>
        <translation>Чтение/запись параметров прервано: ответ устройства "%1" длиннее %2 байт и отброшен</translation>
    </message>
    <message>
        <source>Parameters file parsing error</source>
        <translation>Ошибка разбора файла параметров</translation>
    </message>
    <message>
        <source>Parameters file not read: %1</source>
        <translation>Файл параметров не прочитан: %1</translation>
    </message>
    <message>
        <source>Parameters file refused, line %1: "%2" is not a parameter of this drive</source>
        <translation>Файл параметров отклонён, строка %1: "%2" не является параметром этого привода</translation>
    </message>
    <message>
        <source>Parameters file refused, line %1: the value "%2" of %3 is not %4</source>
        <translation>Файл параметров отклонён, строка %1: значение "%2" параметра %3 не в формате %4</translation>
    </message>
    <message>
        <source>%1: %2 is outside %3, set to %4</source>
        <translation>%1: %2 вне диапазона %3, установлено %4</translation>
    </message>
    <message>
        <source>Not written, the value is outside the parameter's range: %1</source>
        <translation>Не записано, значение вне диапазона параметра: %1</translation>
    </message>
    <message>
        <source>%1 = %2 written to %3</source>
        <translation>%1 = %2 записано в %3</translation>
    </message>
    <message>
        <source>Parameters written to %1: %2</source>
        <translation>Параметры записаны в %1: %2</translation>
    </message>
    <message>
        <source>Saved the parameters of %1 to %2: %3</source>
        <translation>Параметры %1 сохранены в %2: %3</translation>
    </message>
    <message>
        <source>Read the parameters for %1 from %2: %3</source>
        <translation>Параметры для %1 прочитаны из %2: %3</translation>
    </message>
    <message>
        <source>Parameters file refused, line %1: "%2" is not a name, one space and a value</source>
        <translation>Файл параметров отклонён, строка %1: "%2" — не имя, один пробел и значение</translation>
    </message>
    <message>
        <source>Parameters file refused, line %1: %2 is given again (first on line %3)</source>
        <translation>Файл параметров отклонён, строка %1: %2 указан повторно (впервые в строке %3)</translation>
    </message>
    <message>
        <source>Parameters file refused, line %1: the value "%2" of %3 is outside its range %4</source>
        <translation>Файл параметров отклонён, строка %1: значение "%2" параметра %3 вне диапазона %4</translation>
    </message>
</context>
<context>
    <name>DeviceSettingsTab</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Имя:</translation>
    </message>
    <message>
        <source>RS-485 address:</source>
        <translation>RS-485 адрес:</translation>
    </message>
    <message>
        <source>prefix:</source>
        <translation>префикс:</translation>
    </message>
    <message>
        <source>Type:</source>
        <translation>Тип:</translation>
    </message>
    <message>
        <source>Axis number/address:</source>
        <translation>Номер оси/адрес:</translation>
    </message>
    <message>
        <source>unnamed</source>
        <translation>безымянный</translation>
    </message>
    <message>
        <source>Do you want to delete device</source>
        <translation>Вы уверены что хотите удалить устройство</translation>
    </message>
</context>
<context>
    <name>FileDialogs</name>
    <message>
        <source>File not read</source>
        <translation>Файл не прочитан</translation>
    </message>
    <message>
        <source>This file is not read: %1</source>
        <translation>Этот файл не прочитан: %1</translation>
    </message>
</context>
<context>
    <name>GroupCorrectionTable</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Grid:</source>
        <translation>Сетка:</translation>
    </message>
    <message>
        <source>Measure:</source>
        <translation>Измерения:</translation>
    </message>
    <message>
        <source>Table saved to %1, nodes: %2</source>
        <translation>Таблица сохранена в %1, узлов: %2</translation>
    </message>
    <message>
        <source>Table read from %1, lines: %2</source>
        <translation>Таблица прочитана из %1, строк: %2</translation>
    </message>
</context>
<context>
    <name>GuardedApplication</name>
    <message>
        <source>The action failed and was abandoned; the project is kept: %1</source>
        <translation>Действие завершилось ошибкой и было прервано; проект не изменён: %1</translation>
    </message>
</context>
<context>
    <name>IPChanger</name>
    <message>
        <source>Remote Network Configurator</source>
        <translation>Настройка удаленной сети</translation>
    </message>
    <message>
        <source>Find devices</source>
        <translation>Поиск устройств</translation>
    </message>
    <message>
        <source>Method:</source>
        <translation>Режим:</translation>
    </message>
    <message>
        <source>IPAddress:</source>
        <translation>IP адрес:</translation>
    </message>
    <message>
        <source>NetMask:</source>
        <translation>Маска сети:</translation>
    </message>
    <message>
        <source>Gateway:</source>
        <translation>Шлюз:</translation>
    </message>
    <message>
        <source>static</source>
        <translation>Cтатический IP</translation>
    </message>
    <message>
        <source>dhcp</source>
        <translation>DHCP</translation>
    </message>
    <message>
        <source>Set settings</source>
        <translation>Применить настройки</translation>
    </message>
    <message>
        <source>Restart device network daemon</source>
        <translation>Перезапуск служб сети устройств</translation>
    </message>
    <message>
        <source>Broadcast transmission port:</source>
        <translation>Порт широковещательной передачи:</translation>
    </message>
    <message>
        <source>Broadcast receiving port:</source>
        <translation>Порт широковещательного приема:</translation>
    </message>
    <message>
        <source>Found devices:</source>
        <translation>Найденные устройства:</translation>
    </message>
    <message>
        <source>Selected:</source>
        <translation>Выбран:</translation>
    </message>
    <message>
        <source>Set settings:</source>
        <translation>Применяемые настройки:</translation>
    </message>
    <message>
        <source>Restart network daemon:</source>
        <translation>Перезапуск сетевых служб:</translation>
    </message>
</context>
<context>
    <name>IPChanger_v2</name>
    <message>
        <source>Remote Network Configurator</source>
        <translation>Настройка удаленной сети</translation>
    </message>
    <message>
        <source>Find devices</source>
        <translation>Поиск устройств</translation>
    </message>
    <message>
        <source>Method:</source>
        <translation>Режим:</translation>
    </message>
    <message>
        <source>IPAddress:</source>
        <translation>IP адрес:</translation>
    </message>
    <message>
        <source>NetMask:</source>
        <translation>Маска сети:</translation>
    </message>
    <message>
        <source>Gateway:</source>
        <translation>Шлюз:</translation>
    </message>
    <message>
        <source>static</source>
        <translation>Cтатический IP</translation>
    </message>
    <message>
        <source>dhcp</source>
        <translation>DHCP</translation>
    </message>
    <message>
        <source>Restart device network daemon</source>
        <translation>Перезапуск служб сети устройств</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Имя:</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Добавить</translation>
    </message>
</context>
<context>
    <name>LegacyMechanicalGear</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Gear multiplier:</source>
        <translation>Множитель передачи:</translation>
    </message>
    <message>
        <source>1st gear ratio:</source>
        <translation>Передаточное число 1-й ступени:</translation>
    </message>
    <message>
        <source>Two-link</source>
        <translation>Двухступенчатая</translation>
    </message>
    <message>
        <source>2nd gear ratio:</source>
        <translation>Передаточное число 2-й ступени:</translation>
    </message>
    <message>
        <source>Output divide diameter:</source>
        <translation>Делительный диаметр выходного звена:</translation>
    </message>
</context>
<context>
    <name>LinksMechanicalGear</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Вверх</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Добавить</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>Вниз</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>File</source>
        <translation>Файл</translation>
    </message>
    <message>
        <source>System</source>
        <translation>Система</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Язык</translation>
    </message>
    <message>
        <source>Utilities</source>
        <translation>Утилиты</translation>
    </message>
    <message>
        <source>Create new config</source>
        <translation>Создать новую конфигурацию</translation>
    </message>
    <message>
        <source>Open config file</source>
        <translation>Открыть файл настроек</translation>
    </message>
    <message>
        <source>Save config to file</source>
        <translation>Сохранить настройки в файл</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Read configuration</source>
        <translation>Прочитать настройки</translation>
    </message>
    <message>
        <source>Send configuration</source>
        <translation>Записать настройки</translation>
    </message>
    <message>
        <source>Read startup script</source>
        <translation>Прочитать стартовый скрипт</translation>
    </message>
    <message>
        <source>Send startup script</source>
        <translation>Записать стартовый скрипт</translation>
    </message>
    <message>
        <source>Russian</source>
        <translation>Русский</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Английский</translation>
    </message>
    <message>
        <source>Axis control</source>
        <translation>Управление осью</translation>
    </message>
    <message>
        <source>Axis settings</source>
        <translation>Настройки оси</translation>
    </message>
    <message>
        <source>Device control</source>
        <translation>Управление устройством</translation>
    </message>
    <message>
        <source>Device settings</source>
        <translation>Настройки устройств</translation>
    </message>
    <message>
        <source>System settings</source>
        <translation>Системные настройки</translation>
    </message>
    <message>
        <source>System tasks</source>
        <translation>Системные процессы</translation>
    </message>
    <message>
        <source>System status:</source>
        <translation>Статус системы:</translation>
    </message>
    <message>
        <source>Controller status:</source>
        <translation>Статус контроллера:</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Подключить</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Отключить</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Подключен</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Разъединен</translation>
    </message>
    <message>
        <source>Errors: </source>
        <translation>Ошибки: </translation>
    </message>
    <message>
        <source>The motion server link is down</source>
        <translation>Связь с сервером движения потеряна</translation>
    </message>
    <message>
        <source>The controller is not answering</source>
        <translation>Контроллер не отвечает</translation>
    </message>
    <message>
        <source>Not answering</source>
        <translation>Не отвечает</translation>
    </message>
    <message>
        <source>None</source>
        <translation>нет</translation>
    </message>
    <message>
        <source>Controller server not found</source>
        <translation>Сервер контроллера не найден</translation>
    </message>
    <message>
        <source>JSON files (*.json)</source>
        <translation>JSON файлы (*.json)</translation>
    </message>
    <message>
        <source>Open configuration file</source>
        <translation>Открыть файл настроек</translation>
    </message>
    <message>
        <source>Save configuration file</source>
        <translation>Сохранить файл настроек</translation>
    </message>
    <message>
        <source>Open startup file</source>
        <translation>Открыть файл приложений</translation>
    </message>
    <message>
        <source>Pick root folder</source>
        <translation>Выберите корневую директорию</translation>
    </message>
    <message>
        <source>No logs available</source>
        <translation>Нет доступных логов</translation>
    </message>
    <message>
        <source>The logs were not exported: the controller's reply was larger than this program reads</source>
        <translation>Логи не выгружены: ответ контроллера больше, чем программа может принять</translation>
    </message>
    <message>
        <source>The logs were not exported: a reply of the controller failed its check (CRC)</source>
        <translation>Логи не выгружены: ответ контроллера не прошёл проверку (CRC)</translation>
    </message>
    <message>
        <source>The logs were not exported: the controller did not send them within %1 s</source>
        <translation>Логи не выгружены: контроллер не прислал их за %1 с</translation>
    </message>
    <message>
        <source>Unable to open file, unknown error.</source>
        <translation>Не удалось открыть файл, неизвестная ошибка.</translation>
    </message>
    <message>
        <source>Unable to write file, unknown error.</source>
        <translation>Невозможно записать файл, неизвестная ошибка.</translation>
    </message>
    <message>
        <source>Do you want to overwrite your changes?</source>
        <translation>Вы уверены что хотите перезаписать ваши изменения?</translation>
    </message>
    <message>
        <source>Configuration not loaded: %1</source>
        <translation>Конфигурация не загружена: %1</translation>
    </message>
    <message>
        <source>The controller sent a reply of %1 bytes, more than the %2 bytes this program reads; nothing of it was taken (a configuration that large cannot be loaded).</source>
        <translation>Контроллер прислал ответ размером %1 байт, больше, чем %2 байт, которые читает программа; ничего из него не принято (такую большую конфигурацию загрузить нельзя).</translation>
    </message>
    <message>
        <source>Unsaved changes</source>
        <translation>Несохранённые изменения</translation>
    </message>
    <message>
        <source>The configuration has changes that are not saved. Save them first?</source>
        <translation>В конфигурации есть несохранённые изменения. Сначала сохранить их?</translation>
    </message>
    <message>
        <source>an EMPTY configuration (no devices, no axes)</source>
        <translation>ПУСТУЮ конфигурацию (без устройств и осей)</translation>
    </message>
    <message>
        <source>this configuration (%1 devices, %2 axes)</source>
        <translation>эту конфигурацию (устройств: %1, осей: %2)</translation>
    </message>
    <message>
        <source>Replace the configuration of the controller at %1 with %2?</source>
        <translation>Заменить конфигурацию контроллера по адресу %1 на %2?</translation>
    </message>
    <message>
        <source>Startup script not sent: %1</source>
        <translation>Стартовый скрипт не записан: %1</translation>
    </message>
    <message>
        <source>Log not saved, unsafe name: "%1"</source>
        <translation>Лог не сохранён, недопустимое имя: "%1"</translation>
    </message>
    <message>
        <source>… %1 more</source>
        <translation>… ещё %1</translation>
    </message>
    <message>
        <source>The link to the stand was closed</source>
        <translation>Соединение со стендом закрыто</translation>
    </message>
    <message>
        <source>Stand not found</source>
        <translation>Стенд не найден</translation>
    </message>
    <message>
        <source>Connection terminated by stand</source>
        <translation>Соединение разорвано стендом</translation>
    </message>
    <message>
        <source>Connection timeout</source>
        <translation>Истекло время ожидания соединения</translation>
    </message>
    <message>
        <source>Transmitting error</source>
        <translation>Ошибка передачи</translation>
    </message>
    <message>
        <source>Connection not established</source>
        <translation>Соединение не установлено</translation>
    </message>
    <message>
        <source>The connection to the stand could not be created</source>
        <translation>Не удалось создать соединение со стендом</translation>
    </message>
    <message>
        <source>Attempt to send an empty file</source>
        <translation>Попытка отправить пустой файл</translation>
    </message>
    <message>
        <source>CRC error during communication</source>
        <translation>Ошибка CRC при обмене данными</translation>
    </message>
    <message>
        <source>Some of the applications hadn't run at last system power on</source>
        <translation>Некоторые приложения не запустились при последнем включении системы</translation>
    </message>
    <message>
        <source>Failed to read config file at last system power on</source>
        <translation>Не удалось прочитать файл конфигурации при последнем включении системы</translation>
    </message>
    <message>
        <source>Failed to read runtime file at last system power on</source>
        <translation>Не удалось прочитать файл runtime при последнем включении системы</translation>
    </message>
    <message>
        <source>Failed to read apps file at last system power on</source>
        <translation>Не удалось прочитать файл приложений при последнем включении системы</translation>
    </message>
    <message>
        <source>Errors found in config file</source>
        <translation>Найдены ошибки в файле конфигурации</translation>
    </message>
    <message>
        <source>Errors found in runtime file</source>
        <translation>Найдены ошибки в файле runtime</translation>
    </message>
    <message>
        <source>Errors found in apps file</source>
        <translation>Найдены ошибки в файле приложений</translation>
    </message>
    <message>
        <source>Errors in current configuration, please check it.</source>
        <translation>Ошибки в текущей конфигурации, пожалуйста, проверьте её.</translation>
    </message>
    <message>
        <source>Some axes are not linked to devices.</source>
        <translation>Некоторые оси не привязаны к устройствам.</translation>
    </message>
    <message>
        <source>The controller could not save the configuration</source>
        <translation>Контроллеру не удалось сохранить конфигурацию</translation>
    </message>
    <message>
        <source>Unable to read a file</source>
        <translation>Не удалось прочитать файл</translation>
    </message>
    <message>
        <source>The controller has no configuration</source>
        <translation>В контроллере нет конфигурации</translation>
    </message>
    <message>
        <source>Temperature control block not found</source>
        <translation>Блок контроля температуры не найден</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Неизвестная ошибка</translation>
    </message>
    <message>
        <source>Opened %1 (%2)</source>
        <translation>Открыт %1 (%2)</translation>
    </message>
    <message>
        <source>%1 devices, %2 axes</source>
        <translation>устройств: %1, осей: %2</translation>
    </message>
    <message>
        <source>Saved the configuration to %1 (%2)</source>
        <translation>Конфигурация сохранена в %1 (%2)</translation>
    </message>
    <message>
        <source>Configuration sent to the controller at %1 (%2)</source>
        <translation>Конфигурация отправлена на контроллер %1 (%2)</translation>
    </message>
    <message>
        <source>Logs saved under %1: %2 of %3</source>
        <translation>Журналы сохранены в %1: %2 из %3</translation>
    </message>
    <message>
        <source>Sent the startup script %1 (applications: %2); they restart</source>
        <translation>Стартовый скрипт %1 отправлен (приложений: %2); приложения перезапускаются</translation>
    </message>
</context>
<context>
    <name>MechanicalGearCalcDlg</name>
    <message>
        <source>Axis resolution calculator</source>
        <translation>Калькулятор разрешения оси</translation>
    </message>
</context>
<context>
    <name>ModernApiAxisWidget</name>
    <message>
        <source>Address:</source>
        <translation>Адрес:</translation>
    </message>
    <message>
        <source>Calculate...</source>
        <translation type="vanished">Вычислить...</translation>
    </message>
    <message>
        <source>Default Speed [rpm]:</source>
        <translation>Скорость по умолч. [об/мин]:</translation>
    </message>
    <message>
        <source>Default acceleration time [ms]:</source>
        <translation>Время укорения по умолч. [мс]:</translation>
    </message>
    <message>
        <source>Driver:</source>
        <translation>Устройство:</translation>
    </message>
    <message>
        <source>Edit...</source>
        <translation>Изменить...</translation>
    </message>
    <message>
        <source>Is Reversed</source>
        <translation>Инвертирована</translation>
    </message>
    <message>
        <source>Max speed [rpm]:</source>
        <translation>Макс. скорость [об/мин]:</translation>
    </message>
    <message>
        <source>Mechanical gear:</source>
        <translation type="vanished">Множ. механ. передачи:</translation>
    </message>
    <message>
        <source>Min acceleration time  [ms]:</source>
        <translation>Мин. время ускорения [мс]:</translation>
    </message>
    <message>
        <source>Modern Axis API</source>
        <translation>Новый API оси</translation>
    </message>
    <message>
        <source>MoveApi</source>
        <translation>API перемещения</translation>
    </message>
    <message>
        <source>None</source>
        <translation>нет</translation>
    </message>
    <message>
        <source>ScanApi</source>
        <translation>API сканирования</translation>
    </message>
    <message>
        <source>SubAxes:</source>
        <translation>Субоси:</translation>
    </message>
    <message>
        <source>Type:</source>
        <translation>Тип:</translation>
    </message>
    <message>
        <source>none</source>
        <translation>нет</translation>
    </message>
</context>
<context>
    <name>OldApiAxisWidget</name>
    <message>
        <source>Acceleration time [ms]:</source>
        <translation>Время ускорения [мс]:</translation>
    </message>
    <message>
        <source>Calculate</source>
        <translation type="vanished">Вычислить</translation>
    </message>
    <message>
        <source>Default speed [rpm]:</source>
        <translation>Скорость по умолчанию [об/мин]:</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Max speed [rpm]:</source>
        <translation>Макс. скорость [об/мин]:</translation>
    </message>
    <message>
        <source>Mechanical gear:</source>
        <translation type="vanished">Множ. механ. передачи:</translation>
    </message>
    <message>
        <source>Min acceleration time [ms]:</source>
        <translation>Мин.время ускорения [мс]:</translation>
    </message>
    <message>
        <source>None</source>
        <translation>нет</translation>
    </message>
    <message>
        <source>Old axis API</source>
        <translation>Старый API</translation>
    </message>
    <message>
        <source>Primary device:</source>
        <translation>Главное устройство:</translation>
    </message>
    <message>
        <source>Reversed</source>
        <translation>Инвертирована</translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation>Сканирующая</translation>
    </message>
    <message>
        <source>Sync device:</source>
        <translation>Синхронизатор:</translation>
    </message>
</context>
<context>
    <name>OneAxisCorrectionTable</name>
    <message>
        <source>Save CSV</source>
        <translation>Сохранить CSV</translation>
    </message>
    <message>
        <source>Open CSV</source>
        <translation>Открыть CSV</translation>
    </message>
    <message>
        <source>CSV Files (*.csv);;All Files (*)</source>
        <translation>Файлы CSV (*.csv);;Все файлы (*)</translation>
    </message>
    <message>
        <source>Table saved to %1, points: %2</source>
        <translation>Таблица сохранена в %1, точек: %2</translation>
    </message>
    <message>
        <source>Table read from %1, points: %2</source>
        <translation>Таблица прочитана из %1, точек: %2</translation>
    </message>
</context>
<context>
    <name>SettingsWidget</name>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Target IP address:</source>
        <translation>Целевой IP адрес:</translation>
    </message>
    <message>
        <source>System daemon port:</source>
        <translation>Порт системного демона:</translation>
    </message>
    <message>
        <source>Tolvark port:</source>
        <translation>Порт Tolvark:</translation>
    </message>
    <message>
        <source>Tolvark ncpi port</source>
        <translation>Порт NCPI Tolvark</translation>
    </message>
</context>
<context>
    <name>SubAxesSettings</name>
    <message>
        <source>Form</source>
        <translation>Настройки субосей</translation>
    </message>
    <message>
        <source>Symbol</source>
        <translation>Имя оси</translation>
    </message>
    <message>
        <source>Servo Name</source>
        <translation>Имя сервоусилителя</translation>
    </message>
    <message>
        <source>Symbol:</source>
        <translation>Имя оси:</translation>
    </message>
    <message>
        <source>Servo:</source>
        <translation>Сервоусилитель:</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Добавить</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>Ок</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>SystemSettingsTab</name>
    <message>
        <source>Model number:</source>
        <translation>Номер модели:</translation>
    </message>
    <message>
        <source>Serial number:</source>
        <translation>Серийный номер:</translation>
    </message>
    <message>
        <source>SCPI TCP port:</source>
        <translation>SCPI TCP порт:</translation>
    </message>
    <message>
        <source>NCPI TCP port:</source>
        <translation>NCPI TCP порт:</translation>
    </message>
    <message>
        <source>Device serial port:</source>
        <translation>Порт устройства:</translation>
    </message>
    <message>
        <source>Laser rangefinder serial port:</source>
        <translation>Порт лазерного дальномера:</translation>
    </message>
    <message>
        <source>Synchronizer board serial port:</source>
        <translation>Порт синхронизатора:</translation>
    </message>
    <message>
        <source>Log level:</source>
        <translation>Уровень логирования:</translation>
    </message>
</context>
<context>
    <name>TaskManagerTab</name>
    <message>
        <source>Task</source>
        <translation>Процесс</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Статус</translation>
    </message>
    <message>
        <source>Uptime</source>
        <translation>Продолжительность работы</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Старт</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Остановить</translation>
    </message>
    <message>
        <source>Restart</source>
        <translation>Перезапустить</translation>
    </message>
    <message>
        <source>Export logs</source>
        <translation>Экспорт логов</translation>
    </message>
    <message>
        <source>Running</source>
        <translation>Выполняется</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Остановлен</translation>
    </message>
</context>
</TS>

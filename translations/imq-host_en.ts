<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="pt_BR">
<context>
    <name>Consiste</name>
    <message>
        <source>O servidor de aplicação devolveu um resultado malformado (%1)</source>
        <translation>The application server returned a malformed result (%1)</translation>
    </message>
    <message>
        <source>falha desconhecida</source>
        <translation>unknown failure</translation>
    </message>
</context>
<context>
    <name>EInOutError</name>
    <message>
        <source>ao abrir</source>
        <translation>opening</translation>
    </message>
    <message>
        <source>ao ler</source>
        <translation>reading</translation>
    </message>
    <message>
        <source>ao fechar</source>
        <translation>closing</translation>
    </message>
    <message>
        <source>Erro de E/S %1 (%2) %3 &apos;%4&apos;</source>
        <translation>I/O error %1 (%2) %3 &apos;%4&apos;</translation>
    </message>
</context>
<context>
    <name>HandleException</name>
    <message>
        <source>Erro desconhecido.</source>
        <translation>Unknown error.</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Importação de Dados da Bolsa de Valores</source>
        <translation>Stock Exchange Data Import</translation>
    </message>
    <message>
        <source>Abre a tela IMQ52800</source>
        <translation>Opens the screen IMQ52800</translation>
    </message>
    <message>
        <source>Sair</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>&amp;Arquivo</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;Bolsa</source>
        <translation>&amp;Exchange</translation>
    </message>
    <message>
        <source>&amp;Janelas</source>
        <translation>&amp;Windows</translation>
    </message>
    <message>
        <source>Cascata</source>
        <translation>Cascade</translation>
    </message>
    <message>
        <source>Lado a lado</source>
        <translation>Tile</translation>
    </message>
    <message>
        <source>Servidor: %1</source>
        <translation>Server: %1</translation>
    </message>
    <message>
        <source>Bolsa</source>
        <translation>Exchange</translation>
    </message>
</context>
<context>
    <name>QtMessageDialog</name>
    <message>
        <source>Aviso</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Erro</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Informação</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Confirmação</source>
        <translation>Confirmation</translation>
    </message>
</context>
<context>
    <name>TPackage</name>
    <message>
        <source>erro desconhecido</source>
        <translation>unknown error</translation>
    </message>
    <message>
        <source>Não é possível carregar um módulo: nenhum arquivo foi informado.</source>
        <translation>Cannot load a module: no file name was given.</translation>
    </message>
    <message>
        <source>Não é possível carregar o módulo %1: %2</source>
        <translation>Cannot load the module %1: %2</translation>
    </message>
    <message>
        <source>O arquivo %1 não é um módulo: não exporta Initialize ou GetPackageInfoTable.</source>
        <translation>The file %1 is not a module: it exports no Initialize or no GetPackageInfoTable.</translation>
    </message>
    <message>
        <source>O módulo %1 falhou ao inicializar: %2</source>
        <translation>The module %1 failed to initialize: %2</translation>
    </message>
    <message>
        <source>O módulo %1 não exporta a entrada %2.</source>
        <translation>The module %1 exports no entry %2.</translation>
    </message>
    <message>
        <source>O módulo %1 falhou ao finalizar: %2</source>
        <translation>The module %1 failed to finalize: %2</translation>
    </message>
</context>
<context>
    <name>TfrmPadrImportExport</name>
    <message>
        <source>Ajuda</source>
        <translation>Help</translation>
    </message>
</context>
</TS>
